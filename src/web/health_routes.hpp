#pragma once
// The routes a monitor polls: /healthz (no token: it tells only whether the bridge is up, and
// a fixed reason when not) and /metrics (the Prometheus text, behind the dashboard token like
// the API). Both still pass the server's Host and Origin rules first.

#include "web/route_table.hpp"

namespace vrr::web {

void add_health_routes(RouteTable& table);

}  // namespace vrr::web
