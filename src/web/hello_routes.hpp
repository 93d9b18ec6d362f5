#pragma once
// GET /api/hello?nonce=<nonce>, asked without the token by a `ui` start that finds the port
// taken: the answer proves this server holds the token (see hello_proof) before the other
// start hands the token to whoever holds the port.

#include "web/route_table.hpp"

namespace vrr::web {

void add_hello_routes(RouteTable& table);

}  // namespace vrr::web
