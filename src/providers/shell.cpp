#include "providers/shell.hpp"

#include "lib_src/fmt.hpp"
#include "providers/discovery.hpp"
#include "providers/execution_env.hpp"
#include "util/runtime.hpp"
#include "util/strings.hpp"

namespace vrr::providers {

namespace {
constexpr std::string_view kProviderName = "Local Shell";
}

std::string extract_shell_command(std::string_view prompt) {
  // For "$ ls -la" the text after the first character is " ls -la", trimmed to "ls -la". The
  // marker must be the very first character of the prompt.
  if (prompt.starts_with('$')) return trim_copy(prompt.substr(1));
  if (starts_with_icase(prompt, "shell:")) return trim_copy(prompt.substr(6));
  return trim_copy(prompt);
}

CommandSpec build_shell_command(const std::string& command_text, const ExecutionContext& ctx) {
  CommandSpec spec;
#ifdef _WIN32
  spec.program = "cmd";
  spec.args = {"/C", command_text};
#else
  spec.program = "sh";
  spec.args = {"-c", command_text};
#endif
  if (auto path = fresh_search_path()) spec.set_env("PATH", *path);
  if (auto dir = resolve_execution_workdir(ctx)) spec.working_dir = *dir;
  return spec;
}

ProviderOutput shell_answer(const Result<BoundedCommandOutput>& run) {
  ProviderOutput out;
  out.provider_name = std::string(kProviderName);
  if (!run) {
    out.content = fmt::format("Failed to execute command: {}", run.error().full_text());
    return out;
  }
  // A successful run answers with stdout alone. Any other exit status falls through to a report
  // that also carries stderr, with success left unset.
  if (run->status.success()) {
    out.success = true;
    out.content = utf8_lossy(run->stdout_bytes);
    return out;
  }
  out.content = fmt::format("Exit status: {}\nStdout:\n{}\nStderr:\n{}", run->status.to_string(),
                            utf8_lossy(run->stdout_bytes), utf8_lossy(run->stderr_bytes));
  return out;
}

Task<bool> ShellProvider::is_available() {
  co_return true;
}

Task<Result<ProviderOutput>> ShellProvider::execute(const ExecutionContext& ctx) {
  // Lives in the coroutine frame, so the reference captured by the lambda stays valid across the
  // co_await; `ctx` must outlive the task too.
  const std::string command_text = extract_shell_command(ctx.prompt);
  // Choosing the folder probes the file system: done off the I/O threads.
  auto build = [&command_text, &ctx] { return build_shell_command(command_text, ctx); };
  CommandSpec spec = co_await run_blocking(build);
  auto run = co_await run_command_bounded(std::move(spec), std::nullopt, timeout_);
  co_return shell_answer(run);
}

}  // namespace vrr::providers
