/*
 * Lets the page choose, install and try AI engines, and lists the commands that continue stored
 * sessions. Choosing and installing end the same way: the default engine changes in the shared
 * configuration, is saved through a blocking task, and then the AI tools are synced if that is
 * enabled. The test console changes no setting; it runs one prompt with a copy of the
 * configuration and reports success and failure in the same record. Locks cover single assignments
 * and are released before anything slow begins.
 */
#include "web/engine_routes.hpp"

#include "lib_src/fmt.hpp"
#include "providers/discovery.hpp"
#include "providers/engine.hpp"
#include "providers/factory.hpp"
#include "providers/resume_command.hpp"
#include "util/runtime.hpp"
#include "web/api_json.hpp"
#include "web/web_log.hpp"

#include <fmt/ranges.h>

namespace vrr::web {

using nlohmann::json;

namespace {

// Runs MCP sync when the switch is on and both key and secret are stored; logs what it did.
Task<void> sync_mcp_if_enabled(const DashboardContext& ctx, std::string_view log_prefix) {
  // Works on a copy, so the configuration is not locked while the tools' settings are written.
  AppConfig c = co_await ctx.config->get();
  if (!c.sync_mcp || !c.api_key || !c.api_secret) co_return;
  auto synced = co_await ctx.services.configure_all_mcp(*c.api_key, *c.api_secret, c.api_url);
  if (!synced.empty()) logger()->info("{}{}", log_prefix, fmt::join(synced, ", "));
}

// A body that is no object or names no provider changes nothing and gets the same success reply.
Task<Reply> post_provider(const DashboardContext& ctx, const HttpRequest& req) {
  auto body = body_object(req);
  std::optional<std::string> provider;
  if (body) provider = text_member(*body, "provider");
  if (provider) {
    {
      // The inner block ends the lock before the save and the sync, which reads the configuration
      // again and would otherwise wait for this very lock.
      auto c = co_await ctx.config->lock();
      c->provider = *provider;
    }
    auto save = [p = *provider] { return AppConfig::save_provider(p); };
    (void)co_await run_blocking(std::move(save));
    // A tool installed by hand a moment ago is looked for again, not remembered as missing.
    providers::clear_binary_cache();
    logger()->info("Default AI provider updated to: {}", *provider);
    co_await sync_mcp_if_enabled(ctx, "🔌 MCP synced after provider switch: ");
  }
  co_return fixed_success_reply();
}

Task<Reply> post_install(const DashboardContext& ctx, const HttpRequest& req) {
  Lang lang = co_await current_language(ctx);
  auto body = body_object(req);
  // Without a usable body the installer is called with an empty name, and its result is the reply.
  std::string provider = body ? text_member(*body, "provider").value_or("") : "";
  logger()->info("🚀 Installing AI CLI via dashboard: {}", provider);
  providers::CliInstallResult result = co_await ctx.services.install_ai_cli(provider, lang);
  // Only a finished install changes the default engine. The name stored is the one the installer
  // reports, which may differ from the one requested.
  if (result.installed) {
    {
      auto c = co_await ctx.config->lock();
      c->provider = result.provider;
    }
    auto save = [engine = result.provider] { return AppConfig::save_provider(engine); };
    (void)co_await run_blocking(std::move(save));
    co_await sync_mcp_if_enabled(ctx, "🔌 MCP synced after CLI install: ");
  }
  co_return object_reply(result.to_json());
}

// One prompt through the named engine, answered with the engine's own record; a body that is
// not JSON is not a test console request.
Task<Reply> post_test(const DashboardContext& ctx, const HttpRequest& req) {
  // With exceptions switched off, the parser marks bad input as discarded instead of throwing.
  json body = json::parse(req.body, nullptr, false);
  if (body.is_discarded()) co_return not_found_reply();
  std::string prompt = "Merhaba";
  std::string provider(engine_id(kDefaultEngine));
  // Each member falls back on its own: {"prompt":"Hi"} runs "Hi" on the default engine, while
  // valid JSON that is not an object, such as 5, keeps both defaults.
  if (body.is_object()) {
    prompt = text_member(body, "prompt").value_or(prompt);
    provider = text_member(body, "provider").value_or(provider);
  }
  // The engine runs on a copy, so a long answer does not hold up changes to the settings.
  AppConfig c = co_await ctx.config->get();
  auto engine = providers::create_provider_with_config(provider, c);
  auto ec = providers::standalone_context(c, "test", "Web Test Console", "Web User", prompt);
  auto result = co_await engine->execute(ec);
  providers::ProviderOutput out;
  if (result) {
    out = std::move(*result);
  } else {
    // A failed run becomes an ordinary record, marked false and carrying the error as its text, so
    // the page reads one shape in both cases.
    out = {false, "Error: " + result.error().full_text(), provider, std::nullopt};
  }
  co_return json_reply(out.to_json());
}

Task<Reply> get_sessions(const DashboardContext&, const HttpRequest&) {
  json rooms = json::array();
  // The awaited list is bound by the loop and lives until the loop ends.
  for (const auto& r : co_await providers::stored_resume_commands()) {
    rooms.push_back({{"room", r.room}, {"engine", r.engine}, {"command", r.command}});
  }
  co_return object_reply(json{{"rooms", std::move(rooms)}});
}

}  // namespace

void add_engine_routes(RouteTable& table) {
  table.add({"POST", "/api/provider", Access::Token, post_provider});
  table.add({"POST", "/api/providers/install", Access::Token, post_install});
  table.add({"POST", "/api/test", Access::Token, post_test});
  table.add({"GET", "/api/sessions", Access::Token, get_sessions});
}

}  // namespace vrr::web
