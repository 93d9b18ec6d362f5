#include "providers/antigravity.hpp"

#include "providers/cli_engine_common.hpp"
#include "providers/discovery.hpp"
#include "providers/execution_env.hpp"
#include "providers/session_store.hpp"
#include "util/runtime.hpp"
#include "util/strings.hpp"

namespace vrr::providers {

namespace {
constexpr std::string_view kTool = engine_tool(AntigravityProvider::kEngine);
constexpr std::string_view kLogModule = "vontari_ro_rirado::providers::antigravity";
}  // namespace

std::vector<std::string> build_agy_args(const std::optional<std::string>& model,
                                        const std::optional<std::string>& conversation_id,
                                        const std::optional<std::string>& workspace_dir,
                                        const std::optional<std::string>& prompt) {
  std::vector<std::string> args = {"--dangerously-skip-permissions", "--output-format", "json"};
  if (workspace_dir && !is_blank(*workspace_dir)) {
    args.emplace_back("--add-dir");
    args.push_back(trim_copy(*workspace_dir));
  }
  if (conversation_id) {
    args.emplace_back("--conversation");
    args.push_back(*conversation_id);
  }
  if (model) {
    args.emplace_back("--model");
    args.push_back(*model);
  }
  // The flag comes last, so a prompt appended to the list later directly follows it.
  args.emplace_back("-p");
  if (prompt) args.push_back(*prompt);
  return args;
}

AgyRunReading read_agy_output(const BoundedCommandOutput& run,
                              const std::optional<std::string>& engine_model) {
  JsonToolReading begun = begin_json_reading(run, AntigravityProvider::kOutputName, engine_model);
  AgyRunReading reading{std::move(begun.answer), std::nullopt};
  // Without a parsed result, the answer prepared by begin_json_reading stands as it is and no id
  // is reported.
  if (!begun.result) return reading;
  const ToolOutput& out = begun.out;
  const auto& result = begun.result;
  ProviderOutput& answer = reading.output;

  reading.conversation_id =
      non_blank_string(first_present_member(*result, {"conversation_id", "conversationId"}));

  const nlohmann::json* status = json_member(*result, "status");
  // A status that is missing or not a string is no error, while "ERROR" in any letter case is one,
  // even with exit code 0.
  const bool reported_error = status != nullptr && status->is_string() &&
                              iequals_ascii(status->get_ref<const std::string&>(), "error");
  answer.success = out.exited_ok() && !reported_error;
  // When neither member gives a text, the tool's raw output becomes the answer.
  answer.content = string_or(first_present_member(*result, {"response", "content"}), out.out);
  if (auto model =
          non_blank_string(first_present_member(*result, {"model", "model_name", "modelName"}))) {
    answer.model_name = std::move(model);
  }
  return reading;
}

Task<bool> AntigravityProvider::is_available() {
  co_return (co_await resolve_binary(std::string(kTool))).has_value();
}

Task<Result<ProviderOutput>> AntigravityProvider::execute(const ExecutionContext& ctx) {
  // If discovery finds nothing, the bare name is still tried, and a failure to start is then
  // handled below like any other.
  const std::string program =
      (co_await resolve_binary(std::string(kTool))).value_or(std::string(kTool));
  // The dashboard console and the terminal run never continue a conversation.
  const bool keeps_conversation = !is_unstored_room(ctx.room_id);
  std::optional<std::string> conversation;
  if (keeps_conversation) conversation = co_await antigravity_store::load_cli_session(ctx.room_id);

  // The id is a parameter, so each attempt can run with another one or with none. As a coroutine,
  // the lambda reads its captures from the closure object, which must outlive the run; being a
  // named local, it does.
  auto attempt =
      [this, &program,
       &ctx](std::optional<std::string> conversation_id) -> Task<Result<BoundedCommandOutput>> {
    // The workspace is granted to the tool as well as being its working folder.
    auto workspace = co_await run_blocking([&ctx] { return resolve_explicit_workspace_dir(ctx); });
    co_return co_await run_tool_once(
        program, build_agy_args(model_, conversation_id, workspace, std::nullopt), ctx);
  };
  // The removal takes the whole stored key, so the "cli:" prefix is added here, whereas loading
  // and storing take the bare room id.
  auto forget = [&ctx] { return antigravity_store::remove_session("cli:" + ctx.room_id); };
  auto run =
      co_await run_resuming(std::move(conversation), attempt, forget, std::string(kLogModule),
                            "agy --conversation resume failed; clearing stale session "
                            "and retrying...");
  if (!run) {
    co_return spawn_failure_output(kTool, "Antigravity CLI", std::string(kOutputName), run.error(),
                                   model_);
  }

  AgyRunReading reading = read_agy_output(*run, model_);
  // The answer's success is not asked, so a failed run that reports an id still updates the stored
  // conversation.
  if (reading.conversation_id && keeps_conversation) {
    co_await antigravity_store::store_cli_session(ctx.room_id, *reading.conversation_id);
  }
  co_return std::move(reading.output);
}

}  // namespace vrr::providers
