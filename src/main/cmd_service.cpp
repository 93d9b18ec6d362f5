#include "main/commands.hpp"

namespace vrr::app {

// Wired when the part of the program it needs lands.
Task<Status> cmd_service_install(AppConfig, ServiceInstallOptions) { co_return not_available_yet("service"); }

Task<Status> cmd_service(AppConfig, ServiceAction) { co_return not_available_yet("service"); }

}  // namespace vrr::app
