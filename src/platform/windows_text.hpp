#pragma once
// The Windows forms of autostart and restart, as text: the command stored under the user's
// Run key and the PowerShell script that restarts the runner after an update.

#include <string>
#include <string_view>

namespace vrr::platform {

// The Run value's data: the executable's full path in double quotes, then
// "ui --no-open --background".
std::string windows_run_command(std::string_view executable);

// The text inside a single-quoted PowerShell string: every single quote doubled.
std::string powershell_single_quoted_body(std::string_view text);

// Waits 800 ms, ends process `pid`, waits 400 ms and starts the executable hidden with
// "ui", "--no-open", "--background".
std::string powershell_restart_script(long pid, std::string_view executable);

}  // namespace vrr::platform
