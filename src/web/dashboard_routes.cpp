/*
 * Builds the dashboard's route table by handing one empty table to each group's add function in
 * turn and returning it filled.
 */
#include "web/dashboard_routes.hpp"

#include "web/credentials_routes.hpp"
#include "web/engine_routes.hpp"
#include "web/event_routes.hpp"
#include "web/health_routes.hpp"
#include "web/hello_routes.hpp"
#include "web/history_routes.hpp"
#include "web/page_routes.hpp"
#include "web/service_routes.hpp"
#include "web/settings_routes.hpp"
#include "web/status_routes.hpp"
#include "web/system_routes.hpp"
#include "web/update_routes.hpp"
#include "web/usage_routes.hpp"
#include "web/waiting_routes.hpp"

namespace vrr::web {

RouteTable dashboard_routes() {
  // A new group needs its header above and its call below; without the call its paths are absent
  // from this table.
  RouteTable table;
  add_page_routes(table);
  add_health_routes(table);
  add_hello_routes(table);
  add_event_routes(table);
  add_status_routes(table);
  add_credentials_routes(table);
  add_settings_routes(table);
  add_engine_routes(table);
  add_history_routes(table);
  add_usage_routes(table);
  add_waiting_routes(table);
  add_update_routes(table);
  add_service_routes(table);
  add_system_routes(table);
  return table;
}

}  // namespace vrr::web
