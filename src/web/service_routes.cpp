#include "web/service_routes.hpp"

#include "lib_src/fmt.hpp"
#include "web/api_json.hpp"

namespace vrr::web {

using nlohmann::json;

namespace {

// The reply of an autostart operation: `success`, the members given, and the message or
// "<failed>: <error>".
Reply operation_reply(json j, const Status& done, std::string_view message,
                      std::string_view failed) {
  j["success"] = done.ok();
  if (done) {
    j["message"] = std::string(message);
  } else {
    j["error"] = fmt::format("{}: {}", failed, done.error().full_text());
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
  co_return operation_reply({{"installed", installed}}, done,
                            tr(lang,
                               "Autostart service installed. Vontari RO Rirado will start "
                               "automatically in the background on boot.",
                               "Otomatik başlangıç servisi kuruldu. Bilgisayar açıldığında "
                               "Vontari RO Rirado arka planda başlayacak."),
                            tr(lang, "Failed to install service", "Servis kurulamadı"));
}

Task<Reply> post_service_uninstall(const DashboardContext& ctx, const HttpRequest&) {
  Lang lang = co_await current_language(ctx);
  Status done = co_await ctx.services.service_uninstall();
  bool installed = co_await ctx.services.service_is_installed();
  co_return operation_reply(
      {{"installed", installed}}, done,
      tr(lang, "Autostart service removed.", "Otomatik başlangıç servisi kaldırıldı."),
      tr(lang, "Failed to remove service", "Servis kaldırılamadı"));
}

Task<Reply> post_service_restart(const DashboardContext& ctx, const HttpRequest&) {
  Lang lang = co_await current_language(ctx);
  Status done = co_await ctx.services.schedule_self_restart(ctx.port);
  co_return operation_reply(
      {{"restarting", done.ok()}}, done,
      tr(lang, "Restarting Vontari RO Rirado service... Reconnecting in a few seconds.",
         "Vontari RO Rirado servisi yeniden başlatılıyor... Birkaç saniye içinde yeniden "
         "bağlanacak."),
      tr(lang, "Failed to restart service", "Servis yeniden başlatılamadı"));
}

}  // namespace

void add_service_routes(RouteTable& table) {
  table.add({"GET", "/api/service/status", Access::Token, get_service_status});
  table.add({"POST", "/api/service/install", Access::Token, post_service_install});
  table.add({"POST", "/api/service/uninstall", Access::Token, post_service_uninstall});
  table.add({"POST", "/api/service/restart", Access::Token, post_service_restart});
}

}  // namespace vrr::web
