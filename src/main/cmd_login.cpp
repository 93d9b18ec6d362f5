#include "main/commands.hpp"

namespace vrr::app {

// Wired when the part of the program it needs lands.
Task<Status> cmd_login(AppConfig, LoginOptions) { co_return not_available_yet("login"); }

}  // namespace vrr::app
