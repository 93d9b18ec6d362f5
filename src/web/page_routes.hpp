#pragma once
// The page, its style sheet, script and images, open to anyone who passes the Host and Origin
// rules (the page asks for the token itself). A link given out with "/?token=<token>" is sent
// on to the fragment.

#include "web/route_table.hpp"

namespace vrr::web {

void add_page_routes(RouteTable& table);

}  // namespace vrr::web
