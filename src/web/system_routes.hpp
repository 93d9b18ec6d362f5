#pragma once
// The operating system's side of the runner: showing its executable in the file manager
// (/api/system/reveal-binary) and the Full Disk Access settings (/api/system/open-permissions).

#include "web/route_table.hpp"

namespace vrr::web {

void add_system_routes(RouteTable& table);

}  // namespace vrr::web
