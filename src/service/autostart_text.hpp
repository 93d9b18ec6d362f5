#pragma once
// The files and scripts of autostart on Linux, as text: the desktop autostart entry, the
// systemd user unit and the shell script that restarts the runner. Pure functions, so the
// quoting rules are tested without touching the system.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrr::service {

inline constexpr std::string_view kAutostartFileName = "vontari-ro-rirado.desktop";
inline constexpr std::string_view kUnitName = "vontari-ro-rirado.service";

// The arguments of an autostarted instance.
std::vector<std::string> autostart_args();

// The dashboard port a command line of the runner (after the program name) asks for with
// -p/--port, when it is a `ui` command line; nothing otherwise (other commands' -p means
// something else).
std::optional<std::string> dashboard_port(const std::vector<std::string>& args);
// `args` with "--port" `port` added when they are a `ui` command line without a port of their
// own: a replacement instance keeps the port of the one it replaces.
std::vector<std::string> with_dashboard_port(std::vector<std::string> args,
                                             const std::optional<std::string>& port);

// One argument of a desktop entry's Exec key: quoted when it holds a reserved character (in
// double quotes, with ", `, $ and \ escaped by a backslash); "%" doubled in any case.
std::string desktop_exec_arg(std::string_view arg);
// The Exec command: the quoted executable followed by the arguments.
std::string desktop_exec_command(const std::filesystem::path& executable,
                                 const std::vector<std::string>& args);
// A value of type string: backslash, line breaks and tabs escaped.
std::string desktop_escape_value(std::string_view value);
// The inverse, for reading an entry back.
std::string desktop_unescape_value(std::string_view value);

// The autostart entry. `managed_by_systemd` tells systemd's autostart generator to leave the
// entry alone, because the user unit starts the runner in those sessions.
std::string desktop_entry(const std::filesystem::path& executable, bool managed_by_systemd);
// The Exec value of an entry's text (unescaped), when it has one.
std::optional<std::string> desktop_entry_exec(std::string_view entry_text);

// The executable as the first word of a systemd command line, in double quotes with "%"
// written as "%%" so that no specifier is expanded. "$" stays as it is: systemd expands no
// variable in the program to run, so "$$" would be read as two dollars. Nothing when systemd
// refuses the path whatever the quoting: it holds a quote, a backslash or a control character,
// or is not valid UTF-8.
std::optional<std::string> systemd_exec_path(std::string_view path);
// The user unit: the runner in the foreground (`ui --no-open`), restarted after a crash, its
// output appended to the log files in `log_dir`. Nothing when the executable's path cannot be
// written (see systemd_exec_path) or the log folder's holds a control character.
std::optional<std::string> systemd_unit(const std::filesystem::path& executable,
                                        const std::filesystem::path& log_dir);
// The ExecStart value of a unit's text.
std::optional<std::string> systemd_unit_exec(std::string_view unit_text);

// The restart script for `sh -c`. It waits 800 ms (so that a reply can still be written), then:
// - with a systemd unit (process `pid` is the unit's own): asks systemd to restart the unit
//   without waiting for it, since stopping the unit ends every process in it, this script
//   included;
// - without one, or when systemd refuses: ends process `pid` (SIGTERM, then SIGKILL 400 ms
//   later), waits up to 5 s until it is gone (its port must be free again) and runs the
//   executable with `args`.
std::string restart_script(long pid, const std::filesystem::path& executable,
                           const std::vector<std::string>& args,
                           std::optional<std::string_view> unit);

}  // namespace vrr::service
