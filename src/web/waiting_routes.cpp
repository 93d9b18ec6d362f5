#include "web/waiting_routes.hpp"

#include "lib_src/fmt.hpp"
#include "metrics/bridge_metrics.hpp"

#include <fmt/chrono.h>
#include <nlohmann/json.hpp>

namespace vrr::web {

std::string waiting_json(const std::vector<metrics::WaitingMessage>& messages) {
  nlohmann::json list = nlohmann::json::array();
  for (const metrics::WaitingMessage& m : messages) {
    const auto at = std::chrono::floor<std::chrono::seconds>(m.retry_at);
    list.push_back({{"room_id", m.room_id},
                    {"room_title", m.room_title},
                    {"engine", m.engine},
                    {"retry_at", fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", at)},
                    {"retry_at_ms", std::chrono::duration_cast<std::chrono::milliseconds>(
                                        m.retry_at.time_since_epoch())
                                        .count()}});
  }
  return nlohmann::json{{"waiting", std::move(list)}}.dump();
}

namespace {

Task<Reply> get_waiting(const DashboardContext& ctx, const HttpRequest&) {
  co_return json_reply(waiting_json(ctx.metrics->waiting().list()));
}

}  // namespace

void add_waiting_routes(RouteTable& table) {
  table.add({"GET", "/api/waiting", Access::Token, get_waiting});
}

}  // namespace vrr::web
