#include "main/commands.hpp"

namespace vrr::app {

// Wired when the part of the program it needs lands.
Task<Status> cmd_bridge(AppConfig, BridgeOptions) { co_return not_available_yet("bridge"); }

}  // namespace vrr::app
