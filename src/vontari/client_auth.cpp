// Signing in, the account profile and keeping the access token valid.

#include "util/runtime.hpp"
#include "util/strings.hpp"
#include "vontari/client.hpp"
#include "vontari/client_jwt.hpp"
#include "vontari/client_responses.hpp"
#include "vontari/client_state.hpp"

#include <mutex>

namespace vrr::vontari {

namespace {

http::Request post_form(const std::string& url,
                        const std::vector<std::pair<std::string, std::string>>& fields) {
  http::Request r;
  r.method = "POST";
  r.url = url;
  r.form(fields);
  return r;
}

bool has_text(const std::optional<std::string>& v) {
  return v && !is_blank(*v);
}

}  // namespace

Task<Result<std::string>> VontariClient::login(std::string email, std::string password) {
  http::Request req = post_form(state_->base_url + "/api/User/Token",
                                {{"Email", email}, {"Password", password}, {"LanguageCode", "TR"}});
  auto resp = co_await send(std::move(req));
  if (!resp) co_return std::move(resp).error().context("Login request failed");
  if (!resp->is_success())
    co_return Error("Login failed: " + http::body_text(*resp), ErrorKind::Http);

  auto envelope = decode_login_envelope(resp->body);
  if (!envelope) co_return std::move(envelope).error().context("Invalid login response JSON");
  if (!envelope->item) co_return Error("Login succeeded but no user session returned");
  const LoginResponse& item = *envelope->item;
  if (item.token) set_token(*item.token);
  {
    // Held in a block with no co_await: a coroutine can resume on another thread, while a mutex
    // has to be unlocked by the thread that locked it. Fields the answer leaves out keep their
    // earlier value.
    std::unique_lock lock(state_->session_mutex);
    ClientSession& s = state_->session;
    if (item.id) s.user_id = item.id;
    if (item.name) s.user_name = item.name;
    if (item.nickname) s.user_nickname = item.nickname;
  }
  // A sign-in that hands out no token has not signed anyone in.
  if (!item.token) co_return Error("Login succeeded but no user session returned");
  co_return *item.token;
}

Task<Result<std::string>> VontariClient::login_with_api_key(std::string api_key,
                                                            std::string api_secret) {
  // exchange_api_key takes its strings by reference, so this frame, which owns them, must live
  // until the exchange has ended. Awaiting it here, instead of handing back its task, ensures
  // that.
  co_return co_await exchange_api_key(api_key, api_secret);
}

Task<Result<std::string>> VontariClient::exchange_api_key(const std::string& api_key,
                                                          const std::string& api_secret) {
  // May ask the system for the host name; kept off the I/O threads.
  DeviceIdentity device =
      co_await run_blocking([] { return AppConfig::resolve_device_identity(); });
  http::Request req =
      post_form(state_->base_url + "/api/ApiKeys/TokenExchange", {{"ApiKey", api_key},
                                                                  {"ApiSecret", api_secret},
                                                                  {"DeviceId", device.id},
                                                                  {"DeviceName", device.name}});
  auto resp = co_await send(std::move(req));
  if (!resp) co_return std::move(resp).error().context("API Key TokenExchange request failed");
  if (!resp->is_success()) {
    co_return Error(token_exchange_failure_text(resp->status, http::body_text(*resp)),
                    ErrorKind::Http);
  }
  auto doc = parse_strict_json(resp->body);
  if (!doc) co_return std::move(doc).error().context("Invalid TokenExchange response JSON");
  auto token = exchange_token_from_item(doc->value);
  if (!token) co_return Error("TokenExchange succeeded but no token returned in item");

  // The session needs the token before the profile can be asked for, because get_my_profile()
  // takes its Authorization header from there.
  set_token(*token);
  auto profile = co_await get_my_profile();
  if (!profile) {
    co_return std::move(profile).error().context(
        "Hesap profili doğrulanamadı; bağlantı güvenlik nedeniyle reddedildi.");
  }
  // Only the profile tells what kind of account the key belongs to, so this refusal comes after a
  // successful exchange. The token is taken out of the session again, and refresh_token_inner
  // stops at the error before it reaches its save.
  if (!profile->is_assistant) {
    {
      std::unique_lock lock(state_->session_mutex);
      state_->session.token.reset();
    }
    co_return Error(
        "RO Rirado yalnızca AI Asistan hesapları ile kullanılabilir. Vontari > AI Asistanlar "
        "menüsünden bir asistan oluşturup API anahtarını girin.");
  }
  co_return *token;
}

Task<Result<Profile>> VontariClient::get_my_profile() {
  VRR_CO_TRY(http::Headers headers, auth_headers());
  http::Request req = http::Request::get(state_->base_url + "/api/User/MyProfile");
  req.headers = std::move(headers);
  auto resp = co_await send(std::move(req));
  if (!resp) co_return std::move(resp).error().context("Failed to get profile");
  if (!resp->is_success()) {
    co_return Error(
        "MyProfile failed (" + status_line(resp->status) + "): " + http::body_text(*resp),
        ErrorKind::Http);
  }
  VRR_CO_TRY(Profile profile, profile_from_body(resp->body));
  {
    std::unique_lock lock(state_->session_mutex);
    ClientSession& s = state_->session;
    // Profile holds plain strings, so an empty one stands for absent and does not wipe a value
    // that login stored.
    if (!profile.id.empty()) s.user_id = profile.id;
    if (!profile.name.empty()) s.user_name = profile.name;
    if (!profile.nickname.empty()) s.user_nickname = profile.nickname;
    // Reached only once the request and the parsing have succeeded. While the flag is false,
    // ensure_valid_token() asks for the profile again on its next call.
    s.identity_loaded = true;
  }
  co_return profile;
}

// The API key pair wins when both pairs are complete. If its exchange fails, that error is
// returned at once and the e-mail pair is not tried; e-mail and password serve only when the key
// or its secret is missing or blank.
Task<Result<std::string>> VontariClient::refresh_token_inner(AppConfig config) {
  std::optional<std::string> token;
  if (has_text(config.api_key) && has_text(config.api_secret)) {
    VRR_CO_TRY(token, co_await exchange_api_key(*config.api_key, *config.api_secret));
  } else if (has_text(config.email) && has_text(config.password)) {
    VRR_CO_TRY(token, co_await login(*config.email, *config.password));
  } else {
    co_return Error("Token yenilemek için geçerli API Key/Secret veya E-posta/Şifre bulunamadı.");
  }
  IdentitySnapshot id = identity_snapshot();
  // The new token is in the session already; a failed save only costs a sign-in next start.
  (void)AppConfig::save_credentials(config.email, config.api_key, config.api_secret, *token,
                                    id.user_id, id.user_name, config.api_url);
  // Whoever reads the configuration's copy or watches the token follows.
  co_await copy_token_to_config(token);
  // Told after the configuration's copy has been awaited, so that a listener reading the
  // configuration does not find the old token there.
  state_->token_listeners.tell({TokenChange::Renewed, *token});
  co_return *token;
}

Task<Result<std::string>> VontariClient::refresh_token(AppConfig config) {
  // The guard lives in this frame until the inner renewal has ended, which is why the result is
  // awaited here: two renewals of one session must not overlap.
  auto guard = co_await state_->refresh_lock.lock();
  co_return co_await refresh_token_inner(std::move(config));
}

// With the margin of 300 seconds, a token with 400 seconds left is adopted and returned, while one
// with 200 left goes on to the renewal at the end. A token of blanks counts as none.
Task<Result<std::string>> VontariClient::ensure_valid_token(AppConfig config) {
  std::string token = config.token ? trim_copy(*config.token) : std::string();
  if (!token.empty() && !is_jwt_expiring_soon(token, kTokenRenewMarginSeconds)) {
    co_await adopt_token(token);
    // A failed profile fetch does not fail the call, since the caller asked only for a token; the
    // identity is then tried again next time.
    if (!session_snapshot().identity_loaded) (void)co_await get_my_profile();
    co_return token;
  }
  // No token and no API key pair means signed out, even when e-mail and password are present:
  // those can renew a token that is about to expire, but do not replace a missing one.
  if (token.empty() && !(has_text(config.api_key) && has_text(config.api_secret))) {
    clear_session();
    co_return Error("Oturum kapatılmış veya kayıtlı kimlik bilgisi bulunamadı.");
  }
  auto guard = co_await state_->refresh_lock.lock();
  co_return co_await refresh_token_inner(std::move(config));
}

}  // namespace vrr::vontari
