#pragma once
// Installing a missing AI command-line tool on request (the vendor's published install script,
// run hidden and bounded in time), the install guides users are shown, and whether any AI tool
// is present at all. Used by the terminal commands and the dashboard.

#include "i18n/lang.hpp"
#include "providers/command_runner.hpp"
#include "providers/installer_spec.hpp"
#include "util/async.hpp"
#include "util/error.hpp"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vrr::providers {

struct CliInstallResult {
  bool success = false;    // the install script ran and exited with success
  bool installed = false;  // the tool's executable is found now
  std::string provider;    // the recipe's engine name (the name as given when unsupported)
  std::string binary;
  std::optional<std::string> binary_path;
  std::string command;  // the guide command users can paste on this system
  std::string login_hint;
  std::string message;
  std::string output;  // summarised output of the script; empty when it did not run

  // Members in the order above; `binary_path` null when not found.
  nlohmann::ordered_json to_json() const;
  bool operator==(const CliInstallResult&) const = default;
};

inline constexpr std::chrono::seconds kInstallTimeLimit{300};

// The guide command of the engine's recipe for this system, or nothing without a recipe.
std::optional<std::string> install_command_for_current_os(std::string_view engine);

// {"antigravity": {...}, "claude-code": {...}, "codex": {...}}, each with `binary`,
// `display_name`, `command`, `login_hint` (in `lang`) and `docs_url`.
nlohmann::ordered_json install_guides_json(Lang lang);

// True when any of agy, claude, codex is found; the three look-ups run at once.
Task<bool> has_any_ai_cli();

// How the installer runs a recipe; tests replace the recipe table, the runner and the limit.
struct InstallerHooks {
  std::function<std::optional<CliInstallSpec>(std::string_view)> find_recipe = get_install_spec;
  // Runs the recipe's install command for this system within the limit.
  std::function<Task<Result<BoundedCommandOutput>>(const CliInstallSpec&,
                                                   std::chrono::steady_clock::duration)>
      run;
  std::chrono::steady_clock::duration time_limit = kInstallTimeLimit;
};

// The child that executes a recipe's install command: a hidden PowerShell on Windows,
// `sh -c` elsewhere (the runner puts it in its own process group, killed with it).
CommandSpec install_command_spec(const CliInstallSpec& spec);

// Installs the engine's tool and reports the outcome; never fails. One installation runs at a
// time in the whole process: a second request waits for the first. The discovery cache is
// cleared after every script run, so a tool installed a moment ago is found at once.
Task<CliInstallResult> install_ai_cli(std::string engine, Lang lang);
Task<CliInstallResult> install_ai_cli(std::string engine, Lang lang, InstallerHooks hooks);

// Both streams trimmed and joined (stdout, line break, stderr; or the one that is not empty);
// of more than 20 lines only the last 20 are kept.
std::string summarize_output(std::string_view out, std::string_view err);

// "exit code: 3"; codes with the highest bit set (unhandled exceptions on Windows) in
// hexadecimal ("exit code: 0xc0000005"); on POSIX a killing signal in the platform's words.
std::string install_exit_text(const ExitStatus& status);

}  // namespace vrr::providers
