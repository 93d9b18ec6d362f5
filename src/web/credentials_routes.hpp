#pragma once
// Signing in with an AI assistant's API key and secret, what the page may see of the stored
// account, and signing out: /api/credentials and /api/credentials/logout.

#include "web/route_table.hpp"

namespace vrr::web {

void add_credentials_routes(RouteTable& table);

}  // namespace vrr::web
