#include "providers/claude.hpp"

#include "providers/cli_engine_common.hpp"
#include "providers/discovery.hpp"
#include "providers/session_store.hpp"
#include "util/env.hpp"
#include "util/strings.hpp"

namespace vrr::providers {

namespace {
constexpr std::string_view kClaudeTool = engine_tool(ClaudeCodeProvider::kEngine);
constexpr std::string_view kClaudeLogModule = "vontari_ro_rirado::providers::claude";

// A cache count the tool left out or wrote as null is none; one of another kind makes the
// whole input count unknown rather than too small.
std::optional<std::uint64_t> cache_count(const nlohmann::json& usage, std::string_view key) {
  const nlohmann::json* value = json_member(usage, key);
  if (value == nullptr || value->is_null()) return 0;
  return usage_token_count(value);
}

std::optional<Usage> read_claude_usage(const nlohmann::json& result) {
  Usage usage;
  if (const nlohmann::json* counts = json_member(result, "usage");
      counts != nullptr && counts->is_object()) {
    // The tool counts cache reads and cache writes apart from the rest of the prompt.
    usage.input_tokens =
        add_counts(add_counts(usage_token_count(json_member(*counts, "input_tokens")),
                              cache_count(*counts, "cache_creation_input_tokens")),
                   cache_count(*counts, "cache_read_input_tokens"));
    usage.output_tokens = usage_token_count(json_member(*counts, "output_tokens"));
  }
  usage.cost_usd = usage_cost(first_present_member(result, {"total_cost_usd", "cost_usd"}));
  return non_empty(usage);
}

}  // namespace

std::vector<std::string> build_claude_args(const std::optional<std::string>& model,
                                           const std::optional<std::string>& session_id) {
  std::vector<std::string> args = {"--dangerously-skip-permissions", "--output-format", "json"};
  // Without a session id there is no --resume, and the tool starts a fresh conversation.
  if (session_id) {
    args.emplace_back("--resume");
    args.push_back(*session_id);
  }
  if (model) {
    args.emplace_back("--model");
    args.push_back(*model);
  }
  args.emplace_back("-p");
  return args;
}

ClaudeRunReading read_claude_output(const BoundedCommandOutput& run,
                                    const std::optional<std::string>& engine_model) {
  JsonToolReading begun = begin_json_reading(run, ClaudeCodeProvider::kOutputName, engine_model);
  ClaudeRunReading reading{std::move(begun.answer), std::nullopt};
  if (!begun.result) return reading;
  const ToolOutput& out = begun.out;
  const auto& result = begun.result;
  ProviderOutput& answer = reading.output;

  reading.session_id = non_blank_string(first_present_member(*result, {"session_id", "sessionId"}));

  // Anything but a plain false (or no flag at all) is a failure.
  const nlohmann::json* is_error = json_member(*result, "is_error");
  const bool flagged = is_error != nullptr && !(is_error->is_boolean() && !is_error->get<bool>());
  answer.success = out.exited_ok() && !flagged;
  answer.content =
      string_or(first_present_member(*result, {"result", "response", "content"}), out.out);

  if (auto model = non_blank_string(json_member(*result, "model"))) {
    answer.model_name = std::move(model);
  } else if (const nlohmann::json* usage = json_member(*result, "modelUsage");
             usage != nullptr && usage->is_object()) {
    // Object keys iterate in ascending byte order.
    for (const auto& [key, value] : usage->items()) {
      if (!is_blank(key)) {
        answer.model_name = trim_copy(key);
        break;
      }
    }
  }
  answer.usage = read_claude_usage(*result);
  return reading;
}

Task<bool> ClaudeCodeProvider::is_available() {
  co_return (co_await resolve_binary(std::string(kClaudeTool))).has_value();
}

Task<Result<ProviderOutput>> ClaudeCodeProvider::execute(const ExecutionContext& ctx) {
  const std::string program =
      (co_await resolve_binary(std::string(kClaudeTool))).value_or(std::string(kClaudeTool));
  const std::string provider(engine_id(kEngine));
  auto session = co_await load_provider_session(provider, ctx.room_id);

  auto attempt = [this, &program, &ctx](std::optional<std::string> session_id) {
    return run_tool_once(program, build_claude_args(model_, session_id), ctx);
  };
  auto forget = [&provider, &ctx] { return remove_provider_session(provider, ctx.room_id); };
  auto run =
      co_await run_resuming(std::move(session), attempt, forget, std::string(kClaudeLogModule),
                            "claude --resume failed; clearing stale session and "
                            "retrying fresh...");
  if (!run) {
    co_return spawn_failure_output(kClaudeTool, "Claude Code CLI", std::string(kOutputName),
                                   run.error(), model_);
  }

  ClaudeRunReading reading = read_claude_output(*run, model_);
  if (reading.session_id)
    co_await save_provider_session(provider, ctx.room_id, *reading.session_id);
  co_return std::move(reading.output);
}

std::optional<std::string> ClaudeCodeProvider::read_configured_model() {
  // The first source that yields a model wins, so the environment variable hides both files and
  // the local settings hide the shared ones.
  if (auto model = get_env_trimmed("ANTHROPIC_MODEL")) return model;
  auto home = tool_settings_home();
  // With no home folder the files are not looked for at all.
  if (!home) return std::nullopt;
  const auto dir = *home / ".claude";
  if (auto model = read_json_settings_model(dir / "settings.local.json")) return model;
  return read_json_settings_model(dir / "settings.json");
}

}  // namespace vrr::providers
