#include "web/service_routes.hpp"

#include "web/api_json.hpp"
#include "web/dashboard_texts.hpp"

namespace vrr::web {

using nlohmann::json;

namespace {

// The reply of an autostart operation: `success`, the members given, and `message` or, when it
// failed, the failure's text.
using FailureText = std::string (*)(Lang, std::string_view error);
Reply operation_reply(json j, const Status& done, Lang lang, std::string message,
                      FailureText failed) {
  j["success"] = done.ok();
  if (done) {
    j["message"] = std::move(message);
  } else {
    j["error"] = failed(lang, done.error().full_text());
  }
  return object_reply(j);
}

Task<Reply> get_service_status(const DashboardContext& ctx, const HttpRequest&) {
  bool installed = co_await ctx.services.service_is_installed();
  co_return object_reply(json{{"installed", installed}});
}

Task<Reply> post_service_install(const DashboardContext& ctx, const HttpRequest&) {
  AppConfig c = co_await ctx.config->get();
  Lang lang = c.resolved_language();
  Status done = co_await ctx.services.service_install(c.provider, c.model);
  bool installed = co_await ctx.services.service_is_installed();
  co_return operation_reply({{"installed", installed}}, done, lang, texts::service_installed(lang),
                            texts::service_install_failed);
}

Task<Reply> post_service_uninstall(const DashboardContext& ctx, const HttpRequest&) {
  Lang lang = co_await current_language(ctx);
  Status done = co_await ctx.services.service_uninstall();
  bool installed = co_await ctx.services.service_is_installed();
  co_return operation_reply({{"installed", installed}}, done, lang, texts::service_removed(lang),
                            texts::service_removal_failed);
}

Task<Reply> post_service_restart(const DashboardContext& ctx, const HttpRequest&) {
  Lang lang = co_await current_language(ctx);
  Status done = co_await ctx.services.schedule_self_restart(ctx.port);
  co_return operation_reply({{"restarting", done.ok()}}, done, lang,
                            texts::service_restarting(lang), texts::service_restart_failed);
}

}  // namespace

void add_service_routes(RouteTable& table) {
  table.add({"GET", "/api/service/status", Access::Token, get_service_status});
  table.add({"POST", "/api/service/install", Access::Token, post_service_install});
  table.add({"POST", "/api/service/uninstall", Access::Token, post_service_uninstall});
  table.add({"POST", "/api/service/restart", Access::Token, post_service_restart});
}

}  // namespace vrr::web
