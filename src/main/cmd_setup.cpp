#include "main/commands.hpp"

namespace vrr::app {

// Wired when the part of the program it needs lands.
Task<Status> cmd_setup(AppConfig) { co_return not_available_yet("setup"); }

}  // namespace vrr::app
