#include "web/status_routes.hpp"

#include "providers/engine_availability.hpp"
#include "util/version.hpp"
#include "web/account.hpp"
#include "web/api_json.hpp"
#include "web/web_log.hpp"

namespace vrr::web {

using nlohmann::json;

namespace {

Task<Reply> get_status(const DashboardContext& ctx, const HttpRequest&) {
  AppConfig c = co_await ctx.config->get();
  bool running = co_await ctx.running_flag->get();

  auto check = providers::check_engines_available(c);
  const std::array<bool, 4> checked = co_await std::move(check);

  Lang lang = c.resolved_language();
  json permissions = co_await ctx.services.check_permissions(c.workspace_dir);
  bool service_installed = co_await ctx.services.service_is_installed();

  json j;
  j["api_url"] = c.api_url;
  j["user_name"] = display_name(c);
  j["user_id"] = json_or_null(c.user_id);
  j["is_authenticated"] = is_authenticated(c);
  j["has_api_key"] = c.api_key.has_value();
  j["default_provider"] = c.provider;
  j["default_model"] = json_or_null(c.model);
  j["workspace_dir"] = json_or_null(c.workspace_dir);
  j["language"] = std::string(lang_code(lang));
  j["language_override"] = json_or_null(c.language);
  j["local_api_url"] = c.local_api_url;
  j["has_local_api_key"] = c.local_api_key.has_value();
  // The AI tools: the checked engines that start a tool of their own.
  bool any_tool = false;
  for (std::size_t i = 0; i < kCheckedEngines.size(); ++i) {
    if (!engine_tool(kCheckedEngines[i]).empty() && checked[i]) any_tool = true;
  }
  j["has_any_ai_cli"] = any_tool;
  json available = json::object();
  for (const EngineTraits& t : kEngines) available[std::string(t.id)] = t.always_available;
  for (std::size_t i = 0; i < kCheckedEngines.size(); ++i) {
    available[std::string(engine_id(kCheckedEngines[i]))] = checked[i];
  }
  j["providers_available"] = std::move(available);
  j["install_guides"] = ctx.services.install_guides_json(lang);
  j["antigravity_mode"] = "cli";
  j["is_running"] = running;
  j["service_installed"] = service_installed;
  j["sync_mcp"] = c.sync_mcp;
  j["allowed_user_ids"] = c.allowed_user_ids;
  j["os"] = std::string(kPlatformName);
  j["permissions"] = std::move(permissions);
  j["version"] = std::string(kProgramVersion);
  co_return object_reply(j);
}

Task<Reply> post_bridge_toggle(const DashboardContext& ctx, const HttpRequest& req) {
  auto body = body_object(req);
  if (body) {
    auto it = body->find("running");
    if (it != body->end() && it->is_boolean()) {
      bool running = it->get<bool>();
      co_await ctx.running_flag->set(running);
      logger()->info("Bridge state toggled to: {}", running ? "true" : "false");
    }
  }
  co_return fixed_success_reply();
}

}  // namespace

void add_status_routes(RouteTable& table) {
  table.add({"GET", "/api/status", Access::Token, get_status});
  table.add({"POST", "/api/bridge/toggle", Access::Token, post_bridge_toggle});
}

}  // namespace vrr::web
