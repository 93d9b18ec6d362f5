#include "web/api.hpp"

#include "i18n/lang.hpp"
#include "lib_src/fmt.hpp"
#include "providers/discovery.hpp"
#include "providers/engine_availability.hpp"
#include "providers/factory.hpp"
#include "providers/local_api.hpp"
#include "providers/resume_command.hpp"
#include "service/workspace_check.hpp"
#include "util/env.hpp"
#include "util/log.hpp"
#include "util/runtime.hpp"
#include "util/strings.hpp"
#include "util/version.hpp"
#include "vontari/client.hpp"
#include "web/history_routes.hpp"

#include <fmt/ranges.h>

namespace vrr::web {

using nlohmann::json;

namespace {

auto logger() {
  return log::get("vontari_ro_rirado::web");
}

constexpr std::string_view kDefaultName = "Vontari RO Rirado";

// Compact JSON; text that is not valid UTF-8 is written with replacement characters rather
// than failing the reply.
template <class J>
std::string dump(const J& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

template <class J>
Reply reply(const J& j) {
  // Going through dump here gives the callers of reply its UTF-8 replacement, which matters for
  // error texts and paths that come from outside the program.
  return json_reply(dump(j));
}

// A bilingual text as a value.
std::string text(Lang lang, std::string_view en, std::string_view tr_text) {
  return std::string(tr(lang, en, tr_text));
}

json opt(const std::optional<std::string>& v) {
  // An absent value is written as null, so the key is still present and the page can tell "not
  // set" from an empty text.
  return v ? json(*v) : json(nullptr);
}

// The body as a JSON object; nothing when it is not one.
std::optional<json> body_object(const HttpRequest& req) {
  // With exceptions turned off, bad JSON, an empty body included, gives a discarded value instead
  // of a throw. The second test also refuses valid JSON of another kind, such as [1] or 5.
  json j = json::parse(req.body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

// A text member; a member of another type counts as absent.
std::optional<std::string> text_member(const json& j, const char* name) {
  auto it = j.find(name);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

Reply failure(std::string_view error) {
  return reply(json{{"error", std::string(error)}, {"success", false}});
}

Reply success_message(std::string_view message) {
  return reply(json{{"message", std::string(message)}, {"success", true}});
}

Task<AppConfig> config_copy(const DashboardContext& ctx) {
  // The caller gets its own AppConfig, so it can keep using it across later awaits without a lock.
  // Changes that other requests make meanwhile do not show in it.
  co_return co_await ctx.config->get();
}

Task<Lang> language(const DashboardContext& ctx) {
  AppConfig c = co_await ctx.config->get();
  co_return c.resolved_language();
}

// Runs MCP sync when the switch is on and both key and secret are stored; logs what it did.
Task<void> sync_mcp_if_enabled(const DashboardContext& ctx, std::string_view log_prefix) {
  // Read at the moment of the sync, so a provider change made just before is already in place. The
  // caller must have released its own lock on the config by then.
  AppConfig c = co_await ctx.config->get();
  // Also guards the two dereferences in the next statement: neither key nor secret may be empty
  // there.
  if (!c.sync_mcp || !c.api_key || !c.api_secret) co_return;
  auto synced = co_await ctx.services.configure_all_mcp(*c.api_key, *c.api_secret, c.api_url);
  // log_prefix is a view that is used after a suspension, so its text must outlive the task; the
  // callers pass string literals.
  if (!synced.empty()) logger()->info("{}{}", log_prefix, fmt::join(synced, ", "));
}

// ---- routes ----

Task<Reply> get_status(const DashboardContext& ctx) {
  AppConfig c = co_await config_copy(ctx);
  bool running = co_await ctx.running_flag->get();

  auto check = providers::check_engines_available(c);
  auto [agy, claude, codex, local] = co_await std::move(check);

  Lang lang = c.resolved_language();
  json permissions = co_await ctx.services.check_permissions(c.workspace_dir);
  bool service_installed = co_await ctx.services.service_is_installed();

  json j;
  j["api_url"] = c.api_url;
  j["user_name"] = display_name(c);
  j["user_id"] = opt(c.user_id);
  j["is_authenticated"] = is_authenticated(c);
  j["has_api_key"] = c.api_key.has_value();
  j["default_provider"] = c.provider;
  j["default_model"] = opt(c.model);
  j["workspace_dir"] = opt(c.workspace_dir);
  j["language"] = std::string(lang_code(lang));
  j["language_override"] = opt(c.language);
  j["local_api_url"] = c.local_api_url;
  j["has_local_api_key"] = c.local_api_key.has_value();
  j["has_any_ai_cli"] = agy || claude || codex;
  j["providers_available"] = {{"antigravity", agy},
                              {"claude-code", claude},
                              {"codex", codex},
                              {"local-api", local},
                              {"shell", true}};
  j["install_guides"] = ctx.services.install_guides_json(lang);
  j["antigravity_mode"] = "cli";
  j["is_running"] = running;
  j["service_installed"] = service_installed;
  j["sync_mcp"] = c.sync_mcp;
  j["allowed_user_ids"] = c.allowed_user_ids;
  j["os"] = std::string(kPlatformName);
  j["permissions"] = std::move(permissions);
  j["version"] = std::string(kProgramVersion);
  co_return reply(j);
}

Task<Reply> get_credentials(const DashboardContext& ctx) {
  // The guard lives until the reply is built, so the fields all come from one state of the config.
  // Nothing is awaited meanwhile, which keeps the wait of other requests short.
  auto c = co_await ctx.config->lock();
  json j;
  j["api_url"] = c->api_url;
  j["email"] = opt(c->email);
  // The key leaves only in masked form and the secret only as a flag two lines below. A missing
  // key gives null, not a row of stars.
  j["api_key_masked"] = opt(masked_key(c->api_key));
  j["has_api_key"] = c->api_key.has_value();
  j["has_api_secret"] = c->api_secret.has_value();
  j["user_name"] = display_name(*c);
  j["user_id"] = opt(c->user_id);
  j["is_authenticated"] = is_authenticated(*c);
  co_return reply(j);
}

// Checks the pasted key against the server first, then stores it, then configures MCP, and only at
// the end puts it into the shared config. A refused or incomplete key returns early, so the stored
// and the running credentials stay as they were.
Task<Reply> post_credentials(const DashboardContext& ctx, const HttpRequest& req) {
  Lang lang = co_await language(ctx);
  auto body = body_object(req);
  if (!body) co_return failure(tr(lang, "Invalid JSON request.", "Geçersiz JSON isteği alındı."));

  std::string api_url = trim_copy(text_member(*body, "api_url").value_or(""));
  // A missing or blank address means the default server. The loop after it drops trailing slashes,
  // however many there are.
  if (api_url.empty()) api_url = default_base_url();
  while (!api_url.empty() && api_url.back() == '/') api_url.pop_back();
  // Empty after cleaning counts as not sent: a pasted "  ''  " is trimmed to '' and stripped to
  // nothing, so the user is asked for the key instead of the server being called with an empty
  // one.
  auto secret_member = [&](const char* name) -> std::optional<std::string> {
    auto v = text_member(*body, name);
    if (!v) return std::nullopt;
    std::string cleaned = clean_pasted_secret(*v);
    if (cleaned.empty()) return std::nullopt;
    return cleaned;
  };
  // These fields do not pass clean_pasted_secret, so this lambda strips no quotes from them.
  auto plain_member = [&](const char* name) -> std::optional<std::string> {
    auto v = text_member(*body, name);
    if (!v) return std::nullopt;
    return non_blank(v);
  };
  auto api_key = secret_member("api_key");
  auto api_secret = secret_member("api_secret");
  auto email = plain_member("email");
  // Used only to choose the error text below; the password is neither sent to the server nor
  // stored.
  auto password = plain_member("password");

  // A separate config holding just the address given, so the login does not touch the shared
  // config while its outcome is still open.
  AppConfig fresh;
  fresh.api_url = api_url;
  vontari::VontariClient client(fresh);

  if (!api_key || !api_secret) {
    // Someone who typed an e-mail or password is trying a sign-in that is not offered, so they are
    // told which kind of key to create instead of merely that one is missing.
    if (email || password) {
      co_return failure(tr(lang,
                           "Vontari RO Rirado only supports AI Assistant API Key & Secret. Create "
                           "an assistant under Vontari > AI Assistants and enter its key.",
                           "Vontari RO Rirado yalnızca AI Asistan API anahtarı (API Key & Secret) "
                           "ile çalışır. Vontari > AI Asistanlar menüsünden bir asistan oluşturup "
                           "anahtar bilgilerini girin."));
    }
    co_return failure(tr(lang, "Please enter AI Assistant API Key and API Secret.",
                         "Lütfen AI Asistan API Key ve API Secret bilgilerini girin."));
  }

  logger()->info("Verifying API Key against {}...", api_url);
  auto token = co_await client.login_with_api_key(*api_key, *api_secret);
  if (!token) {
    logger()->error("❌ API Key verification failed: {}", token.error().full_text());
    co_return failure(fmt::format("{}: {}",
                                  tr(lang, "API Key verification failed", "API Key doğrulanamadı"),
                                  token.error().full_text()));
  }
  auto identity = client.identity_snapshot();
  logger()->info("✅ API Key verified! User: {}", log::debug_opt(identity.user_name));

  // The job owns copies of everything it writes, so it depends on no local variable of this
  // coroutine.
  auto save = [email, api_key, api_secret, t = *token, identity, api_url] {
    return AppConfig::save_credentials(email, api_key, api_secret, t, identity.user_id,
                                       identity.user_name, api_url);
  };
  (void)co_await run_blocking(std::move(save));

  std::vector<std::string> synced;
  // Read anew after the login, so a switch changed in the meantime counts.
  bool sync = (co_await ctx.config->get()).sync_mcp;
  if (sync) {
    // The key and secret come from the request, not from the config: the shared config receives
    // them only further down, so sync_mcp_if_enabled would still find the old ones here. The list
    // of names is also needed for the reply.
    synced = co_await ctx.services.configure_all_mcp(*api_key, *api_secret, api_url);
    if (!synced.empty()) {
      logger()->info("🔌 AI Assistant MCP configured for: {}", fmt::join(synced, ", "));
    }
  }

  {
    // One lock covers all the fields, so no other request sees the new key together with the old
    // secret or address.
    auto c = co_await ctx.config->lock();
    c->api_url = api_url;
    c->api_key = api_key;
    c->api_secret = api_secret;
    c->token = *token;
    // The server may report no id or name; the value already in the config is then kept instead of
    // being cleared.
    if (identity.user_id) c->user_id = identity.user_id;
    if (identity.user_name) c->user_name = identity.user_name;
  }

  json j;
  j["success"] = true;
  j["message"] =
      text(lang, "API Key verified and saved.", "API Key başarıyla doğrulandı ve kaydedildi.");
  j["user_id"] = opt(identity.user_id);
  j["user_name"] = identity.user_name.value_or(std::string(kDefaultName));
  // An empty array when the sync is off or configured nothing, so the page can read it as a list
  // in both cases.
  j["mcp_synced"] = synced;
  co_return reply(j);
}

Task<Reply> post_logout(const DashboardContext& ctx) {
  Lang lang = co_await language(ctx);
  // The stored credentials are cleared before those in memory.
  auto clear = [] {
    AppConfig::clear_credentials();
    // Gives run_blocking a plain value to hand back.
    return 0;
  };
  (void)co_await run_blocking(std::move(clear));
  {
    auto c = co_await ctx.config->lock();
    // Only what identifies the account is dropped. Server address, provider, model, language and
    // workspace stay in the config, so the next sign-in finds them unchanged.
    c->api_key.reset();
    c->api_secret.reset();
    c->token.reset();
    c->email.reset();
    c->user_id.reset();
    c->user_name.reset();
  }
  co_return success_message(tr(lang, "Signed out and stored credentials cleared.",
                               "Oturum kapatıldı ve kayıtlı kimlik bilgileri temizlendi."));
}

Task<Reply> post_provider(const DashboardContext& ctx, const HttpRequest& req) {
  auto body = body_object(req);
  std::optional<std::string> provider;
  if (body) provider = text_member(*body, "provider");
  if (provider) {
    {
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

Task<Reply> post_language(const DashboardContext& ctx, const HttpRequest& req) {
  auto body = body_object(req);
  if (!body) co_return failure("Invalid language request.");
  std::string value = text_member(*body, "language").value_or("");
  std::optional<std::string> override_code;
  if (auto lang = parse_lang(value)) {
    override_code = std::string(lang_code(*lang));
  } else {
    std::string lowered = to_lower_ascii(trim(value));
    if (lowered != "default" && lowered != "auto" && !lowered.empty()) {
      co_return failure("Invalid language request.");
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
  j["message"] = resolved == Lang::En ? "Language set to English." : "Dil Türkçe olarak ayarlandı.";
  co_return reply(j);
}

Task<Reply> post_settings(const DashboardContext& ctx, const HttpRequest& req) {
  Lang lang = co_await language(ctx);
  auto body = body_object(req);
  if (!body) co_return failure(tr(lang, "Invalid JSON request.", "Geçersiz JSON isteği."));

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
      co_return failure(tr(lang,
                           "VONTARI_ALLOWED_USERS sets who may use the assistant; change the "
                           "list there.",
                           "Asistanı kimlerin kullanabileceğini VONTARI_ALLOWED_USERS belirliyor; "
                           "listeyi orada değiştirin."));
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
        co_return failure(tr(lang,
                             "OS permissions blocked access to " + status.path +
                                 ". Grant Full Disk Access from the banner above or choose an "
                                 "unprotected folder such as ~/Developer.",
                             "Bu klasöre erişim işletim sistemi tarafından engelleniyor (" +
                                 status.path +
                                 "). Üstteki izin uyarısından Tam Disk Erişimi verin veya "
                                 "~/Developer gibi bir klasör seçin."));
      }
      if (!(status.exists && status.is_dir)) {
        co_return failure(tr(lang, "Workspace directory not found: " + status.path,
                             "Belirtilen çalışma klasörü bulunamadı: " + status.path));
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
    co_return failure(fmt::format("{}: {}",
                                  tr(lang, "Failed to save settings", "Ayarlar kaydedilemedi"),
                                  saved.error().full_text()));
  }
  logger()->info("Vidovu settings updated (model={}, workspace={})", log::debug_opt(model),
                 log::debug_opt(workspace_saved));
  co_return success_message(tr(lang, "Settings saved.", "Ayarlar kaydedildi."));
}

Task<Reply> post_bridge_toggle(const DashboardContext& ctx, const HttpRequest& req) {
  auto body = body_object(req);
  if (body) {
    auto it = body->find("running");
    // Only a JSON boolean counts. "true" as text or 1 leaves the flag alone, and the reply is the
    // same fixed one either way.
    if (it != body->end() && it->is_boolean()) {
      bool running = it->get<bool>();
      co_await ctx.running_flag->set(running);
      logger()->info("Bridge state toggled to: {}", running ? "true" : "false");
    }
  }
  co_return fixed_success_reply();
}

Task<Reply> post_install(const DashboardContext& ctx, const HttpRequest& req) {
  Lang lang = co_await language(ctx);
  auto body = body_object(req);
  // A missing provider is passed on as an empty text, which leaves the answer to install_ai_cli
  // and its result.
  std::string provider = body ? text_member(*body, "provider").value_or("") : "";
  logger()->info("🚀 Installing AI CLI via dashboard: {}", provider);
  providers::CliInstallResult result = co_await ctx.services.install_ai_cli(provider, lang);
  // The default provider changes only when the engine is really in place; a failed install leaves
  // it alone and is reported through result alone.
  if (result.installed) {
    {
      auto c = co_await ctx.config->lock();
      // Takes the name the installer reports, not the text the request sent, and the save below
      // uses the same one.
      c->provider = result.provider;
    }
    auto save = [engine = result.provider] { return AppConfig::save_provider(engine); };
    (void)co_await run_blocking(std::move(save));
    co_await sync_mcp_if_enabled(ctx, "🔌 MCP synced after CLI install: ");
  }
  co_return reply(result.to_json());
}

Task<Reply> get_update_check(const DashboardContext& ctx) {
  AppConfig c = co_await config_copy(ctx);
  auto offer = co_await ctx.services.check_for_update(c.api_url);
  json j;
  j["current_version"] = std::string(kProgramVersion);
  // Three outcomes are told apart: the check failed, the check worked but found no newer release,
  // or there is an offer. The outer test is for the failure, *offer for the presence of an offer.
  if (!offer) {
    j["update_available"] = false;
    j["error"] = offer.error().full_text();
  } else if (!*offer) {
    j["update_available"] = false;
  } else {
    // Refers into offer, which lives until the reply has been built.
    const UpdateOffer& o = **offer;
    j["update_available"] = true;
    j["latest_version"] = o.version;
    j["changelog"] = opt(o.changelog);
    // May be null although an update is available; post_update_apply then refuses with its own
    // message.
    j["download_url"] = opt(o.download_url);
  }
  co_return reply(j);
}

Task<Reply> post_update_apply(const DashboardContext& ctx) {
  AppConfig c = co_await config_copy(ctx);
  Lang lang = c.resolved_language();
  auto offer = co_await ctx.services.check_for_update(c.api_url);
  if (!offer) {
    co_return failure(fmt::format(
        "{}: {}", tr(lang, "Could not check for updates", "Güncelleme kontrol edilemedi"),
        offer.error().full_text()));
  }
  if (!*offer) {
    co_return success_message(tr(lang, "Vontari RO Rirado is already up to date.",
                                 "Vontari RO Rirado zaten en güncel sürümde."));
  }
  if (!(*offer)->download_url) {
    co_return failure(tr(lang, "No download URL found for this platform.",
                         "Bu platform için indirme adresi bulunamadı."));
  }
  auto version = co_await ctx.services.update_in_place(*(*offer)->download_url);
  if (!version) {
    co_return failure(fmt::format("{}: {}", tr(lang, "Update failed", "Güncelleme uygulanamadı"),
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
  co_return reply(j);
}

// The terminal command that continues each room's stored tool session.
Task<Reply> get_sessions() {
  json rooms = json::array();
  for (const auto& r : co_await providers::stored_resume_commands()) {
    rooms.push_back({{"room", r.room}, {"engine", r.engine}, {"command", r.command}});
  }
  co_return reply(json{{"rooms", std::move(rooms)}});
}

Task<Reply> get_service_status(const DashboardContext& ctx) {
  bool installed = co_await ctx.services.service_is_installed();
  co_return reply(json{{"installed", installed}});
}

// The reply of an autostart operation: `success`, the members given, and the message or
// "<failed>: <error>".
Reply operation_reply(json j, const Status& done, std::string_view message,
                      std::string_view failed) {
  // Works on its own copy of the given members. A failed removal, for instance, starts as
  // {"installed": true} and gains "success": false and "error": "Failed to remove service: ...".
  j["success"] = done.ok();
  if (done) {
    j["message"] = std::string(message);
  } else {
    j["error"] = fmt::format("{}: {}", failed, done.error().full_text());
  }
  return reply(j);
}

Task<Reply> post_service_install(const DashboardContext& ctx) {
  AppConfig c = co_await config_copy(ctx);
  Lang lang = c.resolved_language();
  Status done = co_await ctx.services.service_install(c.provider, c.model);
  // Asked after the attempt and whatever its outcome, so `installed` shows the state found rather
  // than one assumed from `done`.
  bool installed = co_await ctx.services.service_is_installed();
  co_return operation_reply({{"installed", installed}}, done,
                            tr(lang,
                               "Autostart service installed. Vontari RO Rirado will start "
                               "automatically in the background on boot.",
                               "Otomatik başlangıç servisi kuruldu. Bilgisayar açıldığında "
                               "Vontari RO Rirado arka planda başlayacak."),
                            tr(lang, "Failed to install service", "Servis kurulamadı"));
}

Task<Reply> post_service_uninstall(const DashboardContext& ctx) {
  Lang lang = co_await language(ctx);
  Status done = co_await ctx.services.service_uninstall();
  // Must come after the removal has finished; asked earlier it would report the old state.
  bool installed = co_await ctx.services.service_is_installed();
  co_return operation_reply(
      {{"installed", installed}}, done,
      tr(lang, "Autostart service removed.", "Otomatik başlangıç servisi kaldırıldı."),
      tr(lang, "Failed to remove service", "Servis kaldırılamadı"));
}

Task<Reply> post_service_restart(const DashboardContext& ctx) {
  Lang lang = co_await language(ctx);
  Status done = co_await ctx.services.schedule_self_restart(ctx.port);
  co_return operation_reply(
      {{"restarting", done.ok()}}, done,
      tr(lang, "Restarting Vontari RO Rirado service... Reconnecting in a few seconds.",
         "Vontari RO Rirado servisi yeniden başlatılıyor... Birkaç saniye içinde yeniden "
         "bağlanacak."),
      tr(lang, "Failed to restart service", "Servis yeniden başlatılamadı"));
}

Task<Reply> post_reveal_binary(const DashboardContext& ctx) {
  Lang lang = co_await language(ctx);
  auto path = co_await ctx.services.reveal_executable();
  // The service's error text goes out as it is, without a translated lead.
  if (!path) co_return failure(path.error().full_text());
  json j;
  j["success"] = true;
  j["path"] = *path;
  j["message"] = text(lang, "Revealed executable in Finder / File Explorer.",
                      "Çalıştırılabilir dosya Finder / Gezgin'de gösterildi.");
  co_return reply(j);
}

Task<Reply> post_open_permissions(const DashboardContext& ctx) {
  Lang lang = co_await language(ctx);
  co_return success_message(
      tr(lang, "Opened System Settings > Privacy & Security > Full Disk Access.",
         "Sistem Ayarları > Gizlilik ve Güvenlik > Tam Disk Erişimi ekranı açıldı."));
}

// Runs one prompt on an engine and returns its output. A body that is no JSON gives nothing, as an
// unknown route would; valid JSON that is no object, such as 5, runs with both defaults.
Task<std::optional<Reply>> post_test(const DashboardContext& ctx, const HttpRequest& req) {
  json body = json::parse(req.body, nullptr, false);
  if (body.is_discarded()) co_return std::nullopt;
  std::string prompt = "Merhaba";
  std::string provider = "antigravity";
  if (body.is_object()) {
    prompt = text_member(body, "prompt").value_or(prompt);
    provider = text_member(body, "provider").value_or(provider);
  }
  AppConfig c = co_await config_copy(ctx);
  // engine and ec stay alive in this coroutine while execute is suspended, so both must be kept as
  // locals.
  auto engine = providers::create_provider_with_config(provider, c);
  auto ec = providers::standalone_context(c, "test", "Web Test Console", "Web User", prompt);
  auto result = co_await engine->execute(ec);
  providers::ProviderOutput out;
  if (result) {
    out = std::move(*result);
  } else {
    // A failed run is turned into an output of the same type, so the console receives one shape of
    // answer and shows the error where the engine's text would be.
    out = {false, "Error: " + result.error().full_text(), provider, std::nullopt};
  }
  co_return json_reply(out.to_json());
}

}  // namespace

std::string display_name(const AppConfig& config) {
  if (config.user_name) return *config.user_name;
  if (config.email) return *config.email;
  return std::string(kDefaultName);
}

bool is_authenticated(const AppConfig& config) {
  // Looks only at what is stored and asks no server, so a token that has expired still counts.
  return config.token.has_value() || (config.api_key.has_value() && config.api_secret.has_value());
}

std::optional<std::string> masked_key(const std::optional<std::string>& api_key) {
  if (!api_key) return std::nullopt;
  std::size_t length = utf8_length(*api_key);
  // Six and four characters together would show a key of ten in full. The limit also keeps length
  // - 4 below from going under zero.
  if (length <= 10) return std::string("********");
  std::string_view head = utf8_prefix(*api_key, 6);
  std::string_view all = *api_key;
  // Counts characters, not bytes, so a multi-byte character is not cut in half. For "abcdef123456"
  // the length is 12, the prefix of 8 is "abcdef12", the tail is "3456", and the result is
  // "abcdef...3456".
  std::string_view tail = all.substr(utf8_prefix(all, length - 4).size());
  return std::string(head) + "..." + std::string(tail);
}

std::string clean_pasted_secret(std::string_view text) {
  std::string_view t = trim(text);
  // Each end is stripped on its own and repeatedly, so quotes need not be paired: "abc with only a
  // leading quote also becomes abc.
  auto strip = [](std::string_view s, char q) {
    while (!s.empty() && s.front() == q) s.remove_prefix(1);
    while (!s.empty() && s.back() == q) s.remove_suffix(1);
    return s;
  };
  // The order matters for nested quotes: "'abc'" loses the double quotes first and then the single
  // ones, leaving abc.
  t = strip(t, '"');
  t = strip(t, '\'');
  return std::string(t);
}

Task<std::optional<Reply>> handle_api_route(const DashboardContext& ctx,
                                            const HttpRequest& request) {
  const std::string& m = request.method;
  const std::string& p = request.path;
  if (m == "GET") {
    if (p == "/api/status") co_return co_await get_status(ctx);
    if (p == "/api/credentials") co_return co_await get_credentials(ctx);
    if (p == "/api/update/check") co_return co_await get_update_check(ctx);
    if (p == "/api/service/status") co_return co_await get_service_status(ctx);
    if (p == "/api/sessions") co_return co_await get_sessions();
    if (p == "/api/history") co_return co_await handle_history_route(ctx.services, request);
    co_return std::nullopt;
  }
  if (m != "POST") co_return std::nullopt;
  if (p == "/api/credentials") co_return co_await post_credentials(ctx, request);
  if (p == "/api/credentials/logout") co_return co_await post_logout(ctx);
  if (p == "/api/provider") co_return co_await post_provider(ctx, request);
  if (p == "/api/language") co_return co_await post_language(ctx, request);
  if (p == "/api/settings") co_return co_await post_settings(ctx, request);
  if (p == "/api/bridge/toggle") co_return co_await post_bridge_toggle(ctx, request);
  if (p == "/api/providers/install") co_return co_await post_install(ctx, request);
  if (p == "/api/update/apply") co_return co_await post_update_apply(ctx);
  if (p == "/api/service/install") co_return co_await post_service_install(ctx);
  if (p == "/api/service/uninstall") co_return co_await post_service_uninstall(ctx);
  if (p == "/api/service/restart") co_return co_await post_service_restart(ctx);
  if (p == "/api/system/reveal-binary") co_return co_await post_reveal_binary(ctx);
  if (p == "/api/system/open-permissions") co_return co_await post_open_permissions(ctx);
  if (p == "/api/test") co_return co_await post_test(ctx, request);
  co_return std::nullopt;
}

}  // namespace vrr::web
