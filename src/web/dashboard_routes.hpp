#pragma once
// Every route of the dashboard in one table, group by group.

#include "web/route_table.hpp"

namespace vrr::web {

RouteTable dashboard_routes();

}  // namespace vrr::web
