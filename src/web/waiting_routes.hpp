#pragma once
// GET /api/waiting: the messages an engine's usage limit holds back, soonest first, each with
// its room, engine and when it is tried again (behind the dashboard token).

#include "metrics/waiting_messages.hpp"
#include "web/route_table.hpp"

#include <string>
#include <vector>

namespace vrr::web {

// {"waiting":[{"room_id","room_title","engine","retry_at" (RFC 3339 UTC),"retry_at_ms"}]}
std::string waiting_json(const std::vector<metrics::WaitingMessage>& messages);

void add_waiting_routes(RouteTable& table);

}  // namespace vrr::web
