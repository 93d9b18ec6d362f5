#include "web/health_routes.hpp"

#include <nlohmann/json.hpp>

namespace vrr::web {

std::optional<Reply> handle_health_route(const metrics::BridgeMetrics& metrics,
                                         const HttpRequest& request,
                                         const std::function<bool()>& has_token) {
  if (request.method != "GET") return std::nullopt;
  if (request.path == "/healthz") {
    const metrics::Health health = metrics::health_of(metrics.hub_status());
    if (health.ok) return json_reply(R"({"status":"ok"})");
    nlohmann::json body{{"reason", std::string(health.reason)}, {"status", "unavailable"}};
    return unavailable_reply(body.dump());
  }
  if (request.path == "/metrics") {
    if (!has_token()) return unauthorized_reply();
    return text_reply(metrics::kContentType, metrics.render_text());
  }
  return std::nullopt;
}

}  // namespace vrr::web
