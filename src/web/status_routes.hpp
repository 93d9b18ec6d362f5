#pragma once
// The page's overview of the runner (/api/status) and the switch that pauses and resumes the
// bridge (/api/bridge/toggle).

#include "web/route_table.hpp"

namespace vrr::web {

void add_status_routes(RouteTable& table);

}  // namespace vrr::web
