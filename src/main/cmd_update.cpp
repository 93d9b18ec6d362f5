#include "main/commands.hpp"

namespace vrr::app {

// Wired when the part of the program it needs lands.
Task<Status> cmd_update(AppConfig, UpdateOptions) { co_return not_available_yet("update"); }

}  // namespace vrr::app
