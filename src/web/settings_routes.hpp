#pragma once
// The runner's settings the page edits: the language (/api/language) and the model, workspace,
// local API and allow-list (/api/settings). Each is applied to the running configuration and
// saved.

#include "web/route_table.hpp"

namespace vrr::web {

void add_settings_routes(RouteTable& table);

}  // namespace vrr::web
