#pragma once
// What the claude, codex and agy engines have in common: how the child is started and where
// the prompt goes, the resume-and-retry around a stored conversation, and the reading of the
// tools' output (the JSON result among progress lines, the texts of a failed run).
// Internal to those engines and their tests.

#include "providers/command_runner.hpp"
#include "providers/provider.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrr::providers {

// Prompts up to this many bytes travel as the tool's last argument; longer ones (which could
// exceed the system's command-line limit) go to standard input.
inline constexpr std::size_t kMaxPromptArgBytes = 4000;

// True when the program is a Windows batch wrapper (".cmd" / ".bat", any letter case), which
// has to be started through the command interpreter.
bool is_batch_wrapper(std::string_view program);

// A ready child and the block for its standard input, when it gets one.
struct ToolInvocation {
  CommandSpec command;
  std::optional<std::string> input;
};

// Chooses the child and where the prompt goes. `args` are the tool's arguments without the
// prompt:
//   - a batch wrapper runs as `cmd /C <program> args...` and always reads the prompt from
//     standard input (a prompt on a cmd command line would be parsed by cmd itself);
//   - otherwise a prompt of at most 4,000 bytes is appended as the last argument with no
//     standard input, and a longer one goes to standard input.
// A prompt that starts with "-" or holds a NUL byte also goes to standard input: as an argument
// the tool would read it as one of its own options, or the system would cut it.
// cmd re-parses its command line, so an argument for a batch wrapper that holds one of its
// special characters (a model name or session id from a chat, say) is refused rather than
// passed on.
Result<ToolInvocation> build_tool_invocation(const std::string& program,
                                             std::vector<std::string> args,
                                             const std::string& prompt);

// The longest one AI tool run may take: VONTARI_RUN_TIMEOUT_SECS (whole seconds; 0 for no
// limit), else 30 minutes. A hung tool would otherwise hold one of the few execution slots,
// and with them every room, for good.
std::optional<std::chrono::seconds> ai_run_timeout();
std::optional<std::chrono::seconds> ai_run_timeout_from(const std::optional<std::string>& text);

// Starts the tool with `args` (without the prompt) for one run of `ctx`: the prompt routing
// above, the service variables, fresh PATH and working folder, and `ai_run_timeout()`. The
// child is killed when the awaiting task is abandoned.
Task<Result<BoundedCommandOutput>> run_tool_once(std::string program, std::vector<std::string> args,
                                                 const ExecutionContext& ctx);

using RunAttempt = std::function<Task<Result<BoundedCommandOutput>>(std::optional<std::string>)>;
using ForgetSession = std::function<Task<void>()>;

// One run with the stored conversation `session`. When a resumed run completes with a failing
// exit (the tool no longer knows the conversation, usually), logs `warning` as a warning of
// `log_module`, forgets the session and runs once more without it; the second result replaces
// the first. A run stopped by the account's usage limit keeps the session.
Task<Result<BoundedCommandOutput>> run_resuming(std::optional<std::string> session,
                                                RunAttempt attempt, ForgetSession forget,
                                                std::string log_module, std::string warning);

// The run's output decoded as UTF-8 (invalid sequences replaced).
struct ToolOutput {
  std::string out;
  std::string err;
  ExitStatus status = ExitStatus::from_code(0);

  static ToolOutput decode(const BoundedCommandOutput& raw);
  bool exited_ok() const { return status.success(); }
};

// "Error (exit {status}):\n{stdout}\n{stderr}" with the platform's wording of the status.
std::string exit_error_text(const ToolOutput& output);
// The answer of a clean run that gave no usable JSON: standard output unless blank, else
// standard error unless blank, else the (empty) standard output.
std::string plain_answer_text(const ToolOutput& output);

// The first part of reading a tool that prints one JSON result: the decoded output, an answer
// carrying the engine's output name and model, and the JSON result if there is one. Without a
// result the answer is already complete: the plain output of a clean run, else the exit error.
struct JsonToolReading {
  ToolOutput out;
  ProviderOutput answer;
  std::optional<nlohmann::json> result;
};
JsonToolReading begin_json_reading(const BoundedCommandOutput& run, std::string_view output_name,
                                   const std::optional<std::string>& engine_model);

// "Failed to spawn '{tool}' CLI: {error}. Ensure {product} is installed."; a run that hit
// its time limit is reported with the runner's own text ("Subprocess timed out after {N}s").
ProviderOutput spawn_failure_output(std::string_view tool, std::string_view product,
                                    std::string provider_name, const Error& error,
                                    std::optional<std::string> model);

// The lines of a tool's output: split at "\n", one "\r" before it dropped, each trimmed.
std::vector<std::string_view> output_lines(std::string_view text);
// A trimmed line that starts with "{", ends with "}" and parses as JSON.
std::optional<nlohmann::json> parse_object_line(std::string_view line);
// The tool's JSON result: the whole output (trimmed) as one JSON value, else the last line that
// is an object (scanning from the end).
std::optional<nlohmann::json> find_json_result(std::string_view out);

// The member `key` of an object; nullptr when `value` is not an object or has no such member.
const nlohmann::json* json_member(const nlohmann::json& value, std::string_view key);
// The first of `keys` that the object has; nullptr when none.
const nlohmann::json* first_present_member(const nlohmann::json& value,
                                           std::initializer_list<std::string_view> keys);
// A string that is not blank, trimmed; nothing for blanks, other types and nullptr.
std::optional<std::string> non_blank_string(const nlohmann::json* value);
// The answer text: a string member as it is, anything else the whole standard output.
std::string string_or(const nlohmann::json* value, const std::string& whole_output);

// The folder the AI tools keep their own settings under: USERPROFILE, else HOME; nothing when
// neither is set.
std::optional<std::filesystem::path> tool_settings_home();
// The top-level "model" string of a JSON settings file, trimmed; nothing when the file is
// missing, unreadable, not JSON, or the entry is absent, not a string or blank.
std::optional<std::string> read_json_settings_model(const std::filesystem::path& file);

}  // namespace vrr::providers
