#pragma once
// GET /api/events: the live activity as a server-sent event stream, behind the dashboard token.
// The route answers with the stream's head; the server then keeps the connection and writes
// each answered message as one event, and ": ping" while it is idle.

#include "bridge/task_event.hpp"
#include "web/route_table.hpp"

#include <string>
#include <string_view>

namespace vrr::web {

// One answered message as its event: "data: <JSON>\n\n", members in the record's order.
std::string event_text(const bridge::TaskEventPayload& record);
// What an idle stream is sent now and then.
inline constexpr std::string_view kEventPing = ": ping\n\n";

void add_event_routes(RouteTable& table);

}  // namespace vrr::web
