#include "web/system_routes.hpp"

#include "web/api_json.hpp"
#include "web/dashboard_texts.hpp"

namespace vrr::web {

using nlohmann::json;

namespace {

Task<Reply> post_reveal_binary(const DashboardContext& ctx, const HttpRequest&) {
  Lang lang = co_await current_language(ctx);
  auto path = co_await ctx.services.reveal_executable();
  if (!path) co_return failure_reply(path.error().full_text());
  json j;
  j["success"] = true;
  j["path"] = *path;
  j["message"] = texts::executable_revealed(lang);
  co_return object_reply(j);
}

Task<Reply> post_open_permissions(const DashboardContext& ctx, const HttpRequest&) {
  Lang lang = co_await current_language(ctx);
  co_return message_reply(texts::permissions_opened(lang));
}

}  // namespace

void add_system_routes(RouteTable& table) {
  table.add({"POST", "/api/system/reveal-binary", Access::Token, post_reveal_binary});
  table.add({"POST", "/api/system/open-permissions", Access::Token, post_open_permissions});
}

}  // namespace vrr::web
