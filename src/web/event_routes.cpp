/*
 * Formats one record as a server-sent event and registers the route whose reply is only the
 * stream's head.
 */
#include "web/event_routes.hpp"

#include "web/usage_routes.hpp"

#include <nlohmann/json.hpp>

namespace vrr::web {

std::string event_text(const bridge::TaskEventPayload& record) {
  nlohmann::ordered_json j;
  j["room_title"] = record.room_title;
  j["sender_name"] = record.sender_name;
  j["prompt"] = record.prompt;
  j["response"] = record.response;
  j["timestamp"] = record.timestamp;
  j["key"] = record.key;
  j["engine"] = record.engine;
  j["duration_ms"] = record.duration_ms;
  if (record.usage) j["usage"] = answer_usage_json(*record.usage);
  // The compact dump escapes line breaks inside strings, so the blank line ends the event and
  // nothing before it can. Invalid UTF-8 is replaced instead of throwing.
  return "data: " + j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n\n";
}

namespace {

Task<Reply> get_events(const DashboardContext&, const HttpRequest&) {
  co_return event_stream_reply();
}

}  // namespace

void add_event_routes(RouteTable& table) {
  table.add({"GET", "/api/events", Access::Token, get_events});
}

}  // namespace vrr::web
