#include "web/settings_routes.hpp"

#include "lib_src/fmt.hpp"
#include "providers/local_api.hpp"
#include "service/workspace_check.hpp"
#include "util/env.hpp"
#include "util/runtime.hpp"
#include "util/strings.hpp"
#include "web/api_json.hpp"
#include "web/dashboard_texts.hpp"
#include "web/web_log.hpp"

namespace vrr::web {

using nlohmann::json;

namespace {

Task<Reply> post_language(const DashboardContext& ctx, const HttpRequest& req) {
  auto body = body_object(req);
  if (!body) co_return failure_reply("Invalid language request.");
  std::string value = text_member(*body, "language").value_or("");
  std::optional<std::string> override_code;
  if (auto lang = parse_lang(value)) {
    override_code = std::string(lang_code(*lang));
  } else {
    std::string lowered = to_lower_ascii(trim(value));
    if (lowered != "default" && lowered != "auto" && !lowered.empty()) {
      co_return failure_reply("Invalid language request.");
    }
  }
  Lang resolved = Lang::Tr;
  // Later reloads of the configuration (VONTARI_LANG among its sources) keep this choice.
  AppConfig::hold_language(override_code);
  {
    auto c = co_await ctx.config->lock();
    c->language = override_code;
    resolved = c->resolved_language();
  }
  auto save = [override_code] { return AppConfig::save_language(override_code); };
  (void)co_await run_blocking(std::move(save));
  logger()->info("UI/Vidovu language updated to: {}", lang_code(resolved));
  json j;
  j["success"] = true;
  j["language"] = std::string(lang_code(resolved));
  j["message"] = texts::language_set(resolved);
  co_return object_reply(j);
}

Task<Reply> post_settings(const DashboardContext& ctx, const HttpRequest& req) {
  Lang lang = co_await current_language(ctx);
  auto body = body_object(req);
  if (!body) co_return failure_reply(texts::invalid_settings_request(lang));

  auto model = text_member(*body, "default_model");
  auto workspace_sent = text_member(*body, "workspace_dir");
  auto local_url = text_member(*body, "local_api_url");
  auto local_key = text_member(*body, "local_api_key");
  std::optional<std::vector<std::string>> allowed;
  if (auto text = text_member(*body, "allowed_user_ids")) allowed = AppConfig::parse_id_list(*text);

  // VONTARI_ALLOWED_USERS decides the list at every reload: a change here would be reported
  // saved and then quietly undone, so it is refused instead (the same list passes).
  if (allowed && get_env("VONTARI_ALLOWED_USERS")) {
    const bool same = (co_await ctx.config->get()).allowed_user_ids == *allowed;
    if (!same) {
      co_return failure_reply(texts::allowed_users_from_env(lang));
    }
    allowed.reset();
  }

  // The accepted workspace: nothing clears it.
  std::optional<std::string> workspace;
  if (workspace_sent) {
    workspace = AppConfig::normalize_workspace_path(*workspace_sent);
    if (workspace && workspace->empty()) workspace.reset();
    if (workspace) {
      auto check = [w = *workspace] { return service::check_workspace_path(w); };
      auto status = co_await run_blocking(std::move(check));
      if (status.permission_denied) {
        co_return failure_reply(texts::workspace_blocked(lang, status.path));
      }
      if (!(status.exists && status.is_dir)) {
        co_return failure_reply(texts::workspace_not_found(lang, status.path));
      }
    }
  }

  {
    auto c = co_await ctx.config->lock();
    if (model) c->model = non_blank(model);
    if (workspace_sent) {
      c->workspace_dir = workspace;
      ctx.services.ensure_safe_process_cwd(workspace);
    }
    if (local_url) {
      std::string u = trim_copy(*local_url);
      c->local_api_url = u.empty() ? std::string(providers::kDefaultLocalApiUrl) : u;
    }
    if (local_key && !is_blank(*local_key)) c->local_api_key = trim_copy(*local_key);
    if (allowed) c->allowed_user_ids = *allowed;
  }

  std::optional<std::string> workspace_saved;
  if (workspace_sent) workspace_saved = workspace.value_or("");
  std::optional<std::string> key_saved;
  if (local_key && !is_blank(*local_key)) key_saved = local_key;
  auto save = [model, workspace_saved, local_url, key_saved, allowed]() -> Status {
    Status saved = AppConfig::save_runner_settings(model, workspace_saved, local_url, key_saved);
    if (saved && allowed) saved = AppConfig::save_allowed_users(*allowed);
    return saved;
  };
  Status saved = co_await run_blocking(std::move(save));
  if (!saved) {
    co_return failure_reply(texts::settings_not_saved(lang, saved.error().full_text()));
  }
  logger()->info("Vidovu settings updated (model={}, workspace={})", log::debug_opt(model),
                 log::debug_opt(workspace_saved));
  co_return message_reply(texts::settings_saved(lang));
}

}  // namespace

void add_settings_routes(RouteTable& table) {
  table.add({"POST", "/api/language", Access::Token, post_language});
  table.add({"POST", "/api/settings", Access::Token, post_settings});
}

}  // namespace vrr::web
