#include "vontari/client.hpp"
#include "vontari/client_jwt.hpp"
#include "vontari/client_state.hpp"
#include "vontari/client_transport.hpp"

#include <mutex>

namespace vrr::vontari {

namespace {

// The operations append paths that begin with "/", so a slash kept here would be doubled.
std::string strip_trailing_slashes(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

http::ClientOptions client_options() {
  http::ClientOptions o;
  o.timeout = kRequestTimeout;
  return o;
}

}  // namespace

// A failed creation is not reported; a default-constructed HTTP client takes its place.
VontariClient::VontariClient(const AppConfig& config)
    : VontariClient(config, http::Client::create(client_options()).value_or(http::Client())) {}

VontariClient::VontariClient(const AppConfig& config, http::Client http)
    : state_(std::make_shared<State>(strip_trailing_slashes(config.api_url), std::move(http))) {
  state_->session.user_id = config.user_id;
  state_->session.user_name = config.user_name;
  state_->session.user_nickname = config.user_nickname;
  state_->session.identity_loaded = config.user_id && config.user_name && config.user_nickname;
  // Must follow the identity fields: the token's user id is used only when the configuration gave
  // none.
  if (config.token) set_token(*config.token);
}

const std::string& VontariClient::base_url() const {
  return state_->base_url;
}

void VontariClient::set_token(const std::string& token) {
  std::optional<std::string> id;
  // Decoded before the lock is taken, so other threads don't wait for the parsing.
  if (auto payload = decode_jwt_payload(token)) id = jwt_user_id(*payload);
  std::unique_lock lock(state_->session_mutex);
  ClientSession& s = state_->session;
  // Setting the same token again keeps the loaded identity; a different one makes it stale.
  if (!s.token || *s.token != token) s.identity_loaded = false;
  // A known user id is never replaced by the token's.
  if (!s.user_id) s.user_id = std::move(id);
  s.token = token;
}

std::optional<std::string> VontariClient::get_token() const {
  std::shared_lock lock(state_->session_mutex);
  return state_->session.token;
}

std::optional<std::string> VontariClient::user_id() const {
  std::shared_lock lock(state_->session_mutex);
  return state_->session.user_id;
}

IdentitySnapshot VontariClient::identity_snapshot() const {
  std::shared_lock lock(state_->session_mutex);
  const ClientSession& s = state_->session;
  return {s.user_id, s.user_name, s.user_nickname};
}

ClientSession VontariClient::session_snapshot() const {
  std::shared_lock lock(state_->session_mutex);
  return state_->session;
}

void VontariClient::clear_session() {
  std::unique_lock lock(state_->session_mutex);
  state_->session = ClientSession{};
}

Result<http::Headers> VontariClient::auth_headers() const {
  http::Headers headers;
  auto token = get_token();
  // Having no token is not an error: the request then goes out without an Authorization header.
  if (!token) return headers;
  for (char ch : *token) {
    auto c = static_cast<unsigned char>(ch);
    // A line break inside the token would end the header line early, so control characters other
    // than tab are refused.
    if ((c < 32 && c != '\t') || c == 127) return Error("Invalid auth header format");
  }
  headers.emplace_back("Authorization", "Bearer " + *token);
  return headers;
}

void VontariClient::keep_config_token(std::shared_ptr<AsyncShared<AppConfig>> config) {
  std::unique_lock lock(state_->session_mutex);
  state_->config_copy = std::move(config);
}

TokenWatch VontariClient::watch_token(TokenListener listener) {
  return state_->token_listeners.add(std::move(listener));
}

Task<void> VontariClient::adopt_token(std::string token) {
  if (!replace_token(token)) co_return;
  std::optional<std::string> copy = token;
  co_await copy_token_to_config(std::move(copy));
  state_->token_listeners.tell({TokenChange::Replaced, std::move(token)});
}

Task<void> VontariClient::follow_stored_token(std::optional<std::string> stored) {
  const bool replaced = stored && replace_token(*stored);
  std::optional<std::string> copy = stored;
  co_await copy_token_to_config(std::move(copy));
  if (replaced) state_->token_listeners.tell({TokenChange::Replaced, std::move(*stored)});
}

bool VontariClient::replace_token(const std::string& token) {
  if (get_token() == token) return false;
  set_token(token);
  return true;
}

Task<void> VontariClient::copy_token_to_config(std::optional<std::string> token) {
  std::shared_ptr<AsyncShared<AppConfig>> config;
  {
    std::shared_lock lock(state_->session_mutex);
    config = state_->config_copy;
  }
  if (!config) co_return;
  auto c = co_await config->lock();
  c->token = std::move(token);
}

Task<Result<http::Response>> VontariClient::send(http::Request request) {
  if (auto st = check_credential_transport(request.url); !st) co_return std::move(st).error();
  // Every request to the service carries a token or a sign-in secret: a redirect may not take
  // it to another origin (or from https to http), so the rule above holds on every hop.
  request.carries_credentials = true;
  co_return co_await state_->http.send(std::move(request));
}

}  // namespace vrr::vontari
