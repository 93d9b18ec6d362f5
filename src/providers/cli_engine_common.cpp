#include "providers/cli_engine_common.hpp"

#include "lib_src/fmt.hpp"
#include "providers/usage_limit.hpp"

#include "providers/execution_env.hpp"
#include "util/env.hpp"
#include "util/files.hpp"
#include "util/log.hpp"
#include "util/runtime.hpp"
#include "util/strings.hpp"

#include <algorithm>
#include <charconv>

namespace vrr::providers {

using nlohmann::json;

// Judged by the ending alone: "codex.CMD" is a wrapper, "codex" and "codex.cmd.exe" are not.
bool is_batch_wrapper(std::string_view program) {
  const std::string lower = to_lower_ascii(program);
  return lower.ends_with(".cmd") || lower.ends_with(".bat");
}

namespace {
// What cmd would act on inside an argument, quoted or not.
constexpr std::string_view kCmdSpecialChars("\"%^&|<>!\r\n\0", 11);
}  // namespace

Result<ToolInvocation> build_tool_invocation(const std::string& program,
                                             std::vector<std::string> args,
                                             const std::string& prompt) {
  ToolInvocation inv;
  if (is_batch_wrapper(program)) {
    for (const auto& arg : args) {
      // One hit refuses the whole invocation before any child starts: a model given as "a&b" ends
      // here as InvalidData.
      if (arg.find_first_of(kCmdSpecialChars) != std::string::npos) {
        return Error("an argument holds characters that cmd would interpret",
                     ErrorKind::InvalidData);
      }
    }
    inv.command.program = "cmd";
    inv.command.args.reserve(args.size() + 2);
    inv.command.args = {"/C", program};
    inv.command.args.insert(inv.command.args.end(), std::make_move_iterator(args.begin()),
                            std::make_move_iterator(args.end()));
    inv.input = prompt;
    return inv;
  }
  inv.command.program = program;
  inv.command.args = std::move(args);
  // At 4000 bytes the prompt is still an argument, at 4001 it is input. An empty prompt also fits
  // and becomes an empty last argument.
  const bool fits_argument = prompt.size() <= kMaxPromptArgBytes && !prompt.starts_with('-') &&
                             prompt.find('\0') == std::string::npos;
  if (fits_argument) {
    inv.command.args.push_back(prompt);
  } else {
    inv.input = prompt;
  }
  return inv;
}

Task<Result<BoundedCommandOutput>> run_tool_once(std::string program, std::vector<std::string> args,
                                                 const ExecutionContext& ctx) {
  // Choosing the working folder probes the file system: done off the I/O threads.
  auto prepare = [&program, &args, &ctx]() -> Result<ToolInvocation> {
    // This moves `args` out of the coroutine's frame, so `prepare` can do its work only once. The
    // references it captures hold because the coroutine is suspended until run_blocking finishes;
    // `ctx` is the caller's and must outlive the task.
    auto inv = build_tool_invocation(program, std::move(args), ctx.prompt);
    if (inv) inject_vontari_env(inv->command, ctx);
    return inv;
  };
  VRR_CO_TRY(ToolInvocation inv, co_await run_blocking(prepare));
  // The limit is looked up for each run, so both attempts of run_resuming get the full time.
  co_return co_await run_command_bounded(std::move(inv.command), std::move(inv.input),
                                         ai_run_timeout());
}

std::optional<std::chrono::seconds> ai_run_timeout_from(const std::optional<std::string>& text) {
  constexpr std::chrono::seconds kDefault{30 * 60};
  if (!text) return kDefault;
  const std::string_view t = trim(*text);
  unsigned long long secs = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), secs);
  // The whole trimmed text must be a number: "90" gives 90 seconds, while "90s", "-5", "1.5" and a
  // value too large for the integer type all give the default of 1800 seconds.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return kDefault;
  if (secs == 0) return std::nullopt;
  // Beyond any sensible run; keeps the deadline arithmetic far from overflow.
  constexpr unsigned long long kMax = 365ull * 24 * 3600;
  // A number that parses but is too large is cut to 31,536,000 seconds instead of falling back to
  // the default.
  return std::chrono::seconds(std::min(secs, kMax));
}

std::optional<std::chrono::seconds> ai_run_timeout() {
  return ai_run_timeout_from(get_env("VONTARI_RUN_TIMEOUT_SECS"));
}

Task<Result<BoundedCommandOutput>> run_resuming(std::optional<std::string> session,
                                                RunAttempt attempt, ForgetSession forget,
                                                std::string log_module, std::string warning) {
  auto run = co_await attempt(session);
  // The account's limit is not a stale conversation: the session is kept for the retry.
  if (run.ok() && session && !run->status.success() && !names_usage_limit(*run)) {
    log::get(log_module)->warn("{}", warning);
    co_await forget();
    run = co_await attempt(std::nullopt);
  }
  co_return run;
}

ToolOutput ToolOutput::decode(const BoundedCommandOutput& raw) {
  return ToolOutput{utf8_lossy(raw.stdout_bytes), utf8_lossy(raw.stderr_bytes), raw.status};
}

std::string exit_error_text(const ToolOutput& output) {
  return fmt::format("Error (exit {}):\n{}\n{}", output.status.to_string(), output.out, output.err);
}

// When both streams are blank, standard output is returned as it is, including any white space.
std::string plain_answer_text(const ToolOutput& output) {
  if (!is_blank(output.out)) return output.out;
  if (!is_blank(output.err)) return output.err;
  return output.out;
}

ProviderOutput spawn_failure_output(std::string_view tool, std::string_view product,
                                    std::string provider_name, const Error& error,
                                    std::optional<std::string> model) {
  ProviderOutput out;
  if (error.root_kind() == ErrorKind::TimedOut) {
    out.content = error.full_text();
  } else {
    out.content = fmt::format("Failed to spawn '{}' CLI: {}. Ensure {} is installed.", tool,
                              error.full_text(), product);
  }
  out.provider_name = std::move(provider_name);
  out.model_name = std::move(model);
  return out;
}

std::vector<std::string_view> output_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  // "a\r\n\nb\n" gives "a", "" and "b": empty lines in the middle are kept, but a final newline
  // adds none. The views point into `text`, which must outlive them.
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(trim(line));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

namespace {

std::optional<json> parse_json(std::string_view text) {
  // With exceptions off, bad input comes back as a discarded value. The text "null" is valid JSON
  // and gives a null value, not nullopt.
  json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<json> parse_object_line(std::string_view line) {
  line = trim(line);
  // The brace test skips progress lines without parsing them, and it ensures that whatever parses
  // is an object, not a bare number or string.
  if (!line.starts_with('{') || !line.ends_with('}')) return std::nullopt;
  return parse_json(line);
}

JsonToolReading begin_json_reading(const BoundedCommandOutput& run, std::string_view output_name,
                                   const std::optional<std::string>& engine_model) {
  JsonToolReading r{ToolOutput::decode(run), {}, std::nullopt};
  r.answer.provider_name = std::string(output_name);
  r.answer.model_name = engine_model;
  r.result = find_json_result(r.out.out);
  // When a result was found, success and content are left for the caller to fill in, even after a
  // failed exit; the status is in `r.out`.
  if (!r.result) {
    r.answer.success = r.out.exited_ok();
    r.answer.content = r.out.exited_ok() ? plain_answer_text(r.out) : exit_error_text(r.out);
  }
  return r;
}

std::optional<json> find_json_result(std::string_view out) {
  const std::string_view whole = trim(out);
  if (!whole.empty()) {
    // The whole text goes first because JSON spread over several lines would not be found line by
    // line. With {"a":1} and {"b":2} on separate lines it fails to parse, and the scan from the
    // end returns {"b":2}.
    if (auto value = parse_json(whole)) return value;
  }
  const auto lines = output_lines(out);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (auto value = parse_object_line(*it)) return value;
  }
  return std::nullopt;
}

// The pointer refers into `value`, so it is valid only while that object lives unchanged.
const json* json_member(const json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

// The order of `keys` decides, and presence is enough: for keys "a", "b" and {"a":null,"b":"x"}
// the null is returned and "b" is not tried.
const json* first_present_member(const json& value, std::initializer_list<std::string_view> keys) {
  for (std::string_view key : keys) {
    if (const json* member = json_member(value, key)) return member;
  }
  return nullptr;
}

std::optional<std::string> non_blank_string(const json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const std::string& text = value->get_ref<const std::string&>();
  if (is_blank(text)) return std::nullopt;
  return trim_copy(text);
}

// Unlike non_blank_string, this keeps an empty or blank string: a tool that reports "" gets an
// empty answer, not its raw output.
std::string string_or(const json* value, const std::string& whole_output) {
  if (value != nullptr && value->is_string()) return value->get<std::string>();
  return whole_output;
}

std::optional<std::filesystem::path> tool_settings_home() {
  if (auto profile = get_env("USERPROFILE")) return std::filesystem::path(*profile);
  if (auto home = get_env("HOME")) return std::filesystem::path(*home);
  return std::nullopt;
}

std::optional<std::string> read_json_settings_model(const std::filesystem::path& file) {
  auto text = read_file(file);
  if (!text) return std::nullopt;
  auto value = parse_json(*text);
  if (!value) return std::nullopt;
  // A root that is not an object, such as an array, is handled by json_member and gives no model.
  return non_blank_string(json_member(*value, "model"));
}

}  // namespace vrr::providers
