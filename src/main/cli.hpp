#pragma once
// The command-line grammar: sub-commands, options, help and version, and the decision of
// which command runs.

#include "main/commands.hpp"

#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vrr::app {

inline constexpr std::string_view kProgramName = "vontari-ro-rirado";
inline constexpr std::string_view kAbout =
    "⚡ Vontari RO Rirado - Real-time AI Bridge for Antigravity, Claude Code & Codex";

struct SetupCommand {};
struct McpCommand {};
struct StatusCommand {};

using Command = std::variant<UiOptions, LoginOptions, SetupCommand, McpCommand, BridgeOptions,
                             RunOptions, StatusCommand, HistoryOptions, UpdateOptions,
                             ServiceInstallOptions, ServiceAction>;

// What the command line asks for: a command to run, or (for help, version and parse
// errors, already printed) the exit status to end with.
struct ParsedCli {
  std::optional<Command> command;
  int exit_code = 0;
};

// Parses the arguments after the program name. Help and version go to `out`, parse errors
// to `err` (status 2). No sub-command means `ui` with its defaults.
ParsedCli parse_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Drops the process-serial arguments ("-psn_...", at least 5 characters) that some desktop
// launchers add.
std::vector<std::string> drop_process_serial_args(std::vector<std::string> args);

// Whether any argument is exactly "--background" (checked before parsing, so that the
// process detaches before anything is logged).
bool wants_background(const std::vector<std::string>& args);

// Runs the chosen command's front-end.
Task<Status> dispatch(AppConfig config, Command command);

}  // namespace vrr::app
