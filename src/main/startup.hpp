#pragma once
// Start-up steps that come before the command line is parsed.

#include <filesystem>

namespace vrr::app {

// Folder of bridge.out.log / bridge.err.log: USERPROFILE, else HOME, else ".", then
// ".vontari". (USERPROFILE first on purpose: it is where the Windows autostart instance of the
// runner has always written these logs.)
std::filesystem::path background_log_dir();

}  // namespace vrr::app
