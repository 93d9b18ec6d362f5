#include "web/update_routes.hpp"

#include "lib_src/fmt.hpp"
#include "util/version.hpp"
#include "web/api_json.hpp"

namespace vrr::web {

using nlohmann::json;

namespace {

Task<Reply> get_update_check(const DashboardContext& ctx, const HttpRequest&) {
  AppConfig c = co_await ctx.config->get();
  auto offer = co_await ctx.services.check_for_update(c.api_url);
  json j;
  j["current_version"] = std::string(kProgramVersion);
  if (!offer) {
    j["update_available"] = false;
    j["error"] = offer.error().full_text();
  } else if (!*offer) {
    j["update_available"] = false;
  } else {
    const UpdateOffer& o = **offer;
    j["update_available"] = true;
    j["latest_version"] = o.version;
    j["changelog"] = json_or_null(o.changelog);
    j["download_url"] = json_or_null(o.download_url);
  }
  co_return object_reply(j);
}

Task<Reply> post_update_apply(const DashboardContext& ctx, const HttpRequest&) {
  AppConfig c = co_await ctx.config->get();
  Lang lang = c.resolved_language();
  auto offer = co_await ctx.services.check_for_update(c.api_url);
  if (!offer) {
    co_return failure_reply(fmt::format(
        "{}: {}", tr(lang, "Could not check for updates", "Güncelleme kontrol edilemedi"),
        offer.error().full_text()));
  }
  if (!*offer) {
    co_return message_reply(tr(lang, "Vontari RO Rirado is already up to date.",
                               "Vontari RO Rirado zaten en güncel sürümde."));
  }
  if (!(*offer)->download_url) {
    co_return failure_reply(tr(lang, "No download URL found for this platform.",
                               "Bu platform için indirme adresi bulunamadı."));
  }
  auto version = co_await ctx.services.update_in_place(*(*offer)->download_url);
  if (!version) {
    co_return failure_reply(fmt::format("{}: {}",
                                        tr(lang, "Update failed", "Güncelleme uygulanamadı"),
                                        version.error().full_text()));
  }
  Status restart = co_await ctx.services.schedule_self_restart(ctx.port);
  json j;
  j["success"] = true;
  j["version"] = *version;
  j["restarting"] = restart.ok();
  j["message"] =
      restart ? "v" + *version +
                    std::string(tr(
                        lang, " downloaded and installed. Restarting RO Rirado automatically...",
                        " indirildi ve kuruldu. RO Rirado otomatik olarak yeniden başlatılıyor..."))
              : "v" + *version +
                    std::string(tr(
                        lang, " downloaded and installed. Restart RO Rirado to apply the update.",
                        " indirildi ve kuruldu. Değişikliğin aktif olması için RO Rirado'ı "
                        "yeniden başlatın."));
  co_return object_reply(j);
}

}  // namespace

void add_update_routes(RouteTable& table) {
  table.add({"GET", "/api/update/check", Access::Token, get_update_check});
  table.add({"POST", "/api/update/apply", Access::Token, post_update_apply});
}

}  // namespace vrr::web
