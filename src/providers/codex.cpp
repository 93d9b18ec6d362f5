#include "providers/codex.hpp"

#include "providers/cli_engine_common.hpp"
#include "providers/discovery.hpp"
#include "providers/session_store.hpp"
#include "util/env.hpp"
#include "util/strings.hpp"

#include "lib_src/toml.hpp"

namespace vrr::providers {

namespace {
constexpr std::string_view kCodexTool = engine_tool(CodexProvider::kEngine);
constexpr std::string_view kCodexLogModule = "vontari_ro_rirado::providers::codex";

bool is_message_item(const nlohmann::json* type) {
  return type != nullptr && type->is_string() && (*type == "message" || *type == "agent_message");
}

// The answer of an "item.completed" event whose item is a message with a non-blank text.
const std::string* completed_message_text(const nlohmann::json& event) {
  const nlohmann::json* type = json_member(event, "type");
  // Comparing a JSON value with a string is simply unequal for other types, so a numeric "type"
  // needs no check of its own. The returned pointer refers into `event`.
  if (type == nullptr || *type != "item.completed") return nullptr;
  const nlohmann::json* item = json_member(event, "item");
  if (item == nullptr || !is_message_item(json_member(*item, "type"))) return nullptr;
  const nlohmann::json* text = json_member(*item, "text");
  if (text == nullptr || !text->is_string() || is_blank(text->get_ref<const std::string&>())) {
    return nullptr;
  }
  return &text->get_ref<const std::string&>();
}

// "model", else (only when that key is absent) "/item/model", else "/response/model".
const nlohmann::json* reported_model(const nlohmann::json& event) {
  // A "model" of null still counts as present: {"model":null,"item":{"model":"x"}} returns the
  // null, and the caller then sees no model in this event.
  if (const nlohmann::json* model = json_member(event, "model")) return model;
  for (std::string_view parent : {"item", "response"}) {
    if (const nlohmann::json* holder = json_member(event, parent)) {
      if (const nlohmann::json* model = json_member(*holder, "model")) return model;
    }
  }
  return nullptr;
}

bool has_type(const nlohmann::json& value, std::string_view type) {
  const nlohmann::json* t = json_member(value, "type");
  return t != nullptr && t->is_string() && *t == type;
}

// The tool's input count already holds its cached part ("cached_input_tokens" is a share of
// it, not an addition).
Usage counts_of(const nlohmann::json& counts) {
  return {usage_token_count(json_member(counts, "input_tokens")),
          usage_token_count(json_member(counts, "output_tokens")), std::nullopt};
}

// The counts of an older tool's "token_count" event ({"msg":{"type":"token_count",...}}): the
// running total when it gives one, else the counts beside the type.
std::optional<Usage> token_count_usage(const nlohmann::json& event) {
  const nlohmann::json* msg = json_member(event, "msg");
  if (msg == nullptr || !has_type(*msg, "token_count")) return std::nullopt;
  if (const nlohmann::json* info = json_member(*msg, "info")) {
    if (const nlohmann::json* total = json_member(*info, "total_token_usage")) {
      return non_empty(counts_of(*total));
    }
  }
  return non_empty(counts_of(*msg));
}

// Every "turn.completed" event counts its own turn, so they add up; without any, the last
// "token_count" total. The tool reports no cost.
std::optional<Usage> read_codex_usage(const std::vector<nlohmann::json>& events) {
  std::optional<Usage> turns;
  std::optional<Usage> last_total;
  for (const auto& event : events) {
    if (has_type(event, "turn.completed")) {
      const nlohmann::json* counts = json_member(event, "usage");
      if (counts == nullptr || !counts->is_object()) continue;
      const Usage turn = counts_of(*counts);
      if (turn.empty()) continue;
      if (!turns) {
        turns = turn;
      } else {
        // A turn that left a count out makes that total unknown.
        turns->input_tokens = add_counts(turns->input_tokens, turn.input_tokens);
        turns->output_tokens = add_counts(turns->output_tokens, turn.output_tokens);
      }
    } else if (auto total = token_count_usage(event)) {
      last_total = total;
    }
  }
  if (turns) return non_empty(*turns);
  return last_total;
}

}  // namespace

// With model "m" and thread "t" the arguments end in: resume t --json --model m. execute passes no
// prompt, because build_tool_invocation places it; giving it here as well would send it twice.
std::vector<std::string> build_exec_args(const std::optional<std::string>& model,
                                         const std::optional<std::string>& thread_id,
                                         const std::optional<std::string>& prompt) {
  std::vector<std::string> args = {"exec", "--dangerously-bypass-approvals-and-sandbox",
                                   "--skip-git-repo-check"};
  if (thread_id) {
    args.emplace_back("resume");
    args.push_back(*thread_id);
  }
  args.emplace_back("--json");
  if (model) {
    args.emplace_back("--model");
    args.push_back(*model);
  }
  if (prompt) args.push_back(*prompt);
  return args;
}

CodexRunReading read_codex_output(const BoundedCommandOutput& run,
                                  const std::optional<std::string>& engine_model) {
  const ToolOutput out = ToolOutput::decode(run);
  std::vector<nlohmann::json> events;
  for (std::string_view line : output_lines(out.out)) {
    if (auto event = parse_object_line(line)) events.push_back(std::move(*event));
  }

  CodexRunReading reading;
  std::optional<std::string> answer_text;
  std::optional<std::string> model;
  // Each value is the last one reported.
  for (const auto& event : events) {
    if (auto id = non_blank_string(json_member(event, "thread_id"))) reading.thread_id = id;
    if (const std::string* text = completed_message_text(event)) answer_text = *text;
  }
  for (const auto& event : events) {
    if (auto name = non_blank_string(reported_model(event))) model = std::move(name);
  }

  ProviderOutput& answer = reading.output;
  answer.provider_name = std::string(CodexProvider::kOutputName);
  if (!out.exited_ok()) {
    // A failed exit wins even over a complete answer.
    answer.content = exit_error_text(out);
  } else {
    answer.success = true;
    answer.content = answer_text ? *answer_text : plain_answer_text(out);
  }
  answer.model_name = model ? model : engine_model;
  answer.usage = read_codex_usage(events);
  return reading;
}

Task<bool> CodexProvider::is_available() {
  co_return (co_await resolve_binary(std::string(kCodexTool))).has_value();
}

Task<Result<ProviderOutput>> CodexProvider::execute(const ExecutionContext& ctx) {
  const std::string program =
      (co_await resolve_binary(std::string(kCodexTool))).value_or(std::string(kCodexTool));
  const std::string provider(engine_id(kEngine));
  auto thread = co_await load_provider_session(provider, ctx.room_id);

  auto attempt = [this, &program, &ctx](std::optional<std::string> thread_id) {
    return run_tool_once(program, build_exec_args(model_, thread_id, std::nullopt), ctx);
  };
  auto forget = [&provider, &ctx] { return remove_provider_session(provider, ctx.room_id); };
  auto run = co_await run_resuming(std::move(thread), attempt, forget, std::string(kCodexLogModule),
                                   "codex exec resume failed; clearing stale session and "
                                   "retrying fresh...");
  if (!run) {
    co_return spawn_failure_output(kCodexTool, "OpenAI Codex CLI", std::string(kOutputName),
                                   run.error(), model_);
  }

  CodexRunReading reading = read_codex_output(*run, model_);
  if (reading.thread_id) co_await save_provider_session(provider, ctx.room_id, *reading.thread_id);
  co_return std::move(reading.output);
}

std::optional<std::string> CodexProvider::read_configured_model() {
  if (auto model = get_env_trimmed("CODEX_MODEL")) return model;
  if (auto model = get_env_trimmed("OPENAI_MODEL")) return model;
  auto home = tool_settings_home();
  if (!home) return std::nullopt;
  const auto file = *home / ".codex" / "config.toml";
  std::error_code ec;
  // The error_code overload keeps a missing or inaccessible path from throwing here, outside the
  // try block.
  if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
  try {
    const toml::table config = toml::parse_file(file.string());
    // A "model" that is absent or not a string gives an empty optional, and like a blank one it
    // falls through to the final nullopt.
    if (auto model = config["model"].value<std::string>(); model && !is_blank(*model)) {
      return trim_copy(*model);
    }
  } catch (const std::exception&) {
    // Not valid TOML: the tool's setting is unknown.
  }
  return std::nullopt;
}

}  // namespace vrr::providers
