#include "main/commands.hpp"

namespace vrr::app {

// Wired when the part of the program it needs lands.
Task<Status> cmd_run(AppConfig, RunOptions) { co_return not_available_yet("run"); }

}  // namespace vrr::app
