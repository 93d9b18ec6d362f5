/*
 * Answers a caller's nonce with a proof computed from the token, the port and that nonce.
 */
#include "web/hello_routes.hpp"

#include "web/access.hpp"

#include <nlohmann/json.hpp>

namespace vrr::web {

namespace {

Task<Reply> get_hello(const DashboardContext& ctx, const HttpRequest& req) {
  auto nonce = query_param(req.query, "nonce");
  nlohmann::json j;
  if (nonce && is_nonce_format(*nonce)) {
    j["success"] = true;
    j["proof"] = hello_proof(ctx.token, ctx.port, *nonce);
  } else {
    // A missing or malformed nonce also goes out through json_reply, with status 200, so callers
    // must look at the body.
    j["success"] = false;
    j["error"] = "nonce required";
  }
  co_return json_reply(j.dump());
}

}  // namespace

void add_hello_routes(RouteTable& table) {
  table.add({"GET", "/api/hello", Access::Open, get_hello});
}

}  // namespace vrr::web
