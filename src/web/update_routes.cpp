#include "web/update_routes.hpp"

#include "util/version.hpp"
#include "web/api_json.hpp"
#include "web/dashboard_texts.hpp"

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
    co_return failure_reply(texts::update_check_failed(lang, offer.error().full_text()));
  }
  if (!*offer) {
    co_return message_reply(texts::already_up_to_date(lang));
  }
  if (!(*offer)->download_url) {
    co_return failure_reply(texts::no_download_for_platform(lang));
  }
  auto version = co_await ctx.services.update_in_place(*(*offer)->download_url);
  if (!version) {
    co_return failure_reply(texts::update_failed(lang, version.error().full_text()));
  }
  Status restart = co_await ctx.services.schedule_self_restart(ctx.port);
  json j;
  j["success"] = true;
  j["version"] = *version;
  j["restarting"] = restart.ok();
  j["message"] = restart ? texts::update_installed_restarting(lang, *version)
                         : texts::update_installed_restart_needed(lang, *version);
  co_return object_reply(j);
}

}  // namespace

void add_update_routes(RouteTable& table) {
  table.add({"GET", "/api/update/check", Access::Token, get_update_check});
  table.add({"POST", "/api/update/apply", Access::Token, post_update_apply});
}

}  // namespace vrr::web
