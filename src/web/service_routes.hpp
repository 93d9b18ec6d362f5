#pragma once
// The autostart service from the page: whether it is installed (/api/service/status),
// installing and removing it, and restarting the runner (/api/service/restart).

#include "web/route_table.hpp"

namespace vrr::web {

void add_service_routes(RouteTable& table);

}  // namespace vrr::web
