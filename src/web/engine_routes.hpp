#pragma once
// The AI engines as the page offers them: choosing the default (/api/provider), installing a
// CLI (/api/providers/install), trying a prompt in the test console (/api/test), and the
// command that continues each room's stored tool session (/api/sessions).

#include "web/route_table.hpp"

namespace vrr::web {

void add_engine_routes(RouteTable& table);

}  // namespace vrr::web
