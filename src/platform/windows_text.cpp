/*
 * Builds the autostart command and the restart script as text and runs neither.
 */
#include "platform/windows_text.hpp"

namespace vrr::platform {

std::string windows_run_command(std::string_view executable) {
  // The quotes keep a path with spaces together as one program name.
  return "\"" + std::string(executable) + "\" ui --no-open --background";
}

std::string powershell_single_quoted_body(std::string_view text) {
  std::string out;
  for (char c : text) {
    // Inside single quotes PowerShell reads '' as one quote, so it's becomes it''s.
    if (c == '\'') out += '\'';
    out += c;
  }
  return out;
}

std::string powershell_restart_script(long pid, std::string_view executable) {
  return "Start-Sleep -Milliseconds 800; Stop-Process -Id " + std::to_string(pid) +
         " -Force -ErrorAction SilentlyContinue; Start-Sleep -Milliseconds 400; Start-Process "
         "-FilePath '" +
         powershell_single_quoted_body(executable) +
         "' -ArgumentList 'ui','--no-open','--background' -WindowStyle Hidden";
}

}  // namespace vrr::platform
