/*
 * Answers polls from the context's metrics object: one handler turns the hub status into 200 or
 * 503, the other returns the rendered text.
 */
#include "web/health_routes.hpp"

#include "metrics/bridge_metrics.hpp"

#include <nlohmann/json.hpp>

namespace vrr::web {

namespace {

Task<Reply> get_healthz(const DashboardContext& ctx, const HttpRequest&) {
  const metrics::Health health = metrics::health_of(ctx.metrics->hub_status());
  if (health.ok) co_return json_reply(R"({"status":"ok"})");
  // This JSON type sorts its keys, so "reason" comes before "status" in the body.
  nlohmann::json body{{"reason", std::string(health.reason)}, {"status", "unavailable"}};
  co_return unavailable_reply(body.dump());
}

Task<Reply> get_metrics(const DashboardContext& ctx, const HttpRequest&) {
  co_return text_reply(metrics::kContentType, ctx.metrics->render_text());
}

}  // namespace

void add_health_routes(RouteTable& table) {
  table.add({"GET", "/healthz", Access::Open, get_healthz});
  table.add({"GET", "/metrics", Access::Token, get_metrics});
}

}  // namespace vrr::web
