/*
 * Shows the stored account in masked form, signs in with a key and secret, and signs out. Sign-in
 * goes through fixed stages: the body is checked, a separate client proves the pair against the
 * chosen address, the credentials are saved through a blocking task, the AI tools are synced if
 * that is switched on, and the shared configuration changes last. The configuration lock is taken
 * only for short reads and updates and is never held across the login, the save or the sync.
 */
#include "web/credentials_routes.hpp"

#include "lib_src/fmt.hpp"
#include "util/runtime.hpp"
#include "util/strings.hpp"
#include "vontari/client.hpp"
#include "web/account.hpp"
#include "web/api_json.hpp"
#include "web/dashboard_texts.hpp"
#include "web/web_log.hpp"

#include <fmt/ranges.h>

namespace vrr::web {

using nlohmann::json;

namespace {

Task<Reply> get_credentials(const DashboardContext& ctx, const HttpRequest&) {
  // Held until the reply is built, so that all members describe one state of the configuration.
  auto c = co_await ctx.config->lock();
  json j;
  j["api_url"] = c->api_url;
  j["email"] = json_or_null(c->email);
  j["api_key_masked"] = json_or_null(masked_key(c->api_key));
  // Of the secret the page learns only whether one is stored, not even a masked form.
  j["has_api_key"] = c->api_key.has_value();
  j["has_api_secret"] = c->api_secret.has_value();
  j["user_name"] = display_name(*c);
  j["user_id"] = json_or_null(c->user_id);
  j["is_authenticated"] = is_authenticated(*c);
  co_return object_reply(j);
}

Task<Reply> post_credentials(const DashboardContext& ctx, const HttpRequest& req) {
  Lang lang = co_await current_language(ctx);
  auto body = body_object(req);
  if (!body) {
    co_return failure_reply(texts::invalid_credentials_request(lang));
  }

  // A missing or blank address becomes the default one, and trailing slashes are cut in either
  // case: an address ending in "//" loses both.
  std::string api_url = trim_copy(text_member(*body, "api_url").value_or(""));
  if (api_url.empty()) api_url = default_base_url();
  while (!api_url.empty() && api_url.back() == '/') api_url.pop_back();
  // Gives nothing both when the member is absent and when cleaning leaves an empty string, so the
  // check further down need only ask whether there is a value.
  auto secret_member = [&](const char* name) -> std::optional<std::string> {
    auto v = text_member(*body, name);
    if (!v) return std::nullopt;
    std::string cleaned = clean_pasted_secret(*v);
    if (cleaned.empty()) return std::nullopt;
    return cleaned;
  };
  auto plain_member = [&](const char* name) -> std::optional<std::string> {
    auto v = text_member(*body, name);
    if (!v) return std::nullopt;
    return non_blank(v);
  };
  auto api_key = secret_member("api_key");
  auto api_secret = secret_member("api_secret");
  auto email = plain_member("email");
  auto password = plain_member("password");

  // The pair is tried with a configuration of its own, so a rejected key leaves the shared one as
  // it was.
  AppConfig fresh;
  fresh.api_url = api_url;
  vontari::VontariClient client(fresh);

  // Both halves are required. An e-mail or password beside an incomplete pair only selects the
  // message that explains which kind of sign-in works; beside a complete pair it does not stop the
  // sign-in.
  if (!api_key || !api_secret) {
    if (email || password) {
      co_return failure_reply(texts::api_key_only(lang));
    }
    co_return failure_reply(texts::api_key_missing(lang));
  }

  logger()->info("Verifying API Key against {}...", api_url);
  auto token = co_await client.login_with_api_key(*api_key, *api_secret);
  if (!token) {
    logger()->error("❌ API Key verification failed: {}", token.error().full_text());
    co_return failure_reply(texts::api_key_rejected(lang, token.error().full_text()));
  }
  auto identity = client.identity_snapshot();
  logger()->info("✅ API Key verified! User: {}", log::debug_opt(identity.user_name));

  // The closure owns copies of what it saves, so it does not depend on this coroutine's locals
  // while it runs.
  auto save = [email, api_key, api_secret, t = *token, identity, api_url] {
    return AppConfig::save_credentials(email, api_key, api_secret, t, identity.user_id,
                                       identity.user_name, api_url);
  };
  (void)co_await run_blocking(std::move(save));

  std::vector<std::string> synced;
  bool sync = (co_await ctx.config->get()).sync_mcp;
  if (sync) {
    synced = co_await ctx.services.configure_all_mcp(*api_key, *api_secret, api_url);
    if (!synced.empty()) {
      logger()->info("🔌 AI Assistant MCP configured for: {}", fmt::join(synced, ", "));
    }
  }

  {
    // Locked only now that the slow work is over. Key, secret and token change under one lock, so
    // no reader of the configuration meets a new key with an old token.
    auto c = co_await ctx.config->lock();
    c->api_url = api_url;
    c->api_key = api_key;
    c->api_secret = api_secret;
    c->token = *token;
    if (identity.user_id) c->user_id = identity.user_id;
    if (identity.user_name) c->user_name = identity.user_name;
  }

  json j;
  j["success"] = true;
  j["message"] = texts::api_key_saved(lang);
  j["user_id"] = json_or_null(identity.user_id);
  j["user_name"] = identity.user_name.value_or(std::string(kDefaultName));
  j["mcp_synced"] = synced;
  co_return object_reply(j);
}

Task<Reply> post_logout(const DashboardContext& ctx, const HttpRequest&) {
  Lang lang = co_await current_language(ctx);
  auto clear = [] {
    AppConfig::clear_credentials();
    return 0;
  };
  (void)co_await run_blocking(std::move(clear));
  {
    // Empties the account members only; the address and the other settings stay for the next
    // sign-in.
    auto c = co_await ctx.config->lock();
    c->api_key.reset();
    c->api_secret.reset();
    c->token.reset();
    c->email.reset();
    c->user_id.reset();
    c->user_name.reset();
  }
  co_return message_reply(texts::signed_out(lang));
}

}  // namespace

void add_credentials_routes(RouteTable& table) {
  table.add({"GET", "/api/credentials", Access::Token, get_credentials});
  table.add({"POST", "/api/credentials", Access::Token, post_credentials});
  table.add({"POST", "/api/credentials/logout", Access::Token, post_logout});
}

}  // namespace vrr::web
