#pragma once
// The shell engine: runs the message itself as a command line (sh -c on POSIX, cmd /C on
// Windows) and answers with its output. Who may use it is decided by the bridge before the run;
// this engine runs whatever it is given.

#include "providers/command_runner.hpp"
#include "providers/engine.hpp"
#include "providers/provider.hpp"

#include <chrono>
#include <string>
#include <string_view>

namespace vrr::providers {

// "$ cmd" and "shell: cmd" (prefix in any letter case) give "cmd"; otherwise the whole prompt;
// always trimmed.
std::string extract_shell_command(std::string_view prompt);

// The child for a command text: the platform's interpreter with the text as one argument, the
// fresh PATH and the execution folder of `ctx`. No service variables are added.
CommandSpec build_shell_command(const std::string& command_text, const ExecutionContext& ctx);

// The answer for a finished (or failed) run.
ProviderOutput shell_answer(const Result<BoundedCommandOutput>& run);

class ShellProvider : public AiProvider {
 public:
  static constexpr std::chrono::seconds kTimeout{120};

  explicit ShellProvider(std::chrono::steady_clock::duration timeout = kTimeout)
      : timeout_(timeout) {}

  std::string name() const override { return std::string(engine_id(Engine::Shell)); }
  Task<bool> is_available() override;
  Task<Result<ProviderOutput>> execute(const ExecutionContext& ctx) override;

 private:
  std::chrono::steady_clock::duration timeout_;
};

}  // namespace vrr::providers
