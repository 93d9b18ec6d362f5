#pragma once
// The routes a monitor polls: /healthz (no token: it tells only whether the bridge is up, and
// a fixed reason when not) and /metrics (the Prometheus text, behind the dashboard token like
// the API). Both still pass the server's Host and Origin rules first.

#include "metrics/bridge_metrics.hpp"
#include "web/replies.hpp"
#include "web/request_reader.hpp"

#include <functional>
#include <optional>

namespace vrr::web {

// The reply for GET /healthz or GET /metrics; nothing for any other request. `has_token` is
// asked only for /metrics.
std::optional<Reply> handle_health_route(const metrics::BridgeMetrics& metrics,
                                         const HttpRequest& request,
                                         const std::function<bool()>& has_token);

}  // namespace vrr::web
