#pragma once
// Self-update from the page: whether a newer release is offered (/api/update/check), and
// installing it in place and restarting (/api/update/apply).

#include "web/route_table.hpp"

namespace vrr::web {

void add_update_routes(RouteTable& table);

}  // namespace vrr::web
