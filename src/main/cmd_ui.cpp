#include "main/commands.hpp"

namespace vrr::app {

// Wired when the part of the program it needs lands.
Task<Status> cmd_ui(AppConfig, UiOptions) { co_return not_available_yet("ui"); }

}  // namespace vrr::app
