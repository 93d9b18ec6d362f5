#include "main/ui_command.hpp"

namespace vrr::app {

// The MCP writer, the AI CLI installer, the autostart service and the updater plug in here as
// they become part of the program; until then the defaults say that they are not available.
web::DashboardServices wired_dashboard_services() {
  web::DashboardServices services = web::DashboardServices::defaults();
  return services;
}

}  // namespace vrr::app
