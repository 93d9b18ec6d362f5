#pragma once
// VontariClient: the runner's client for the collaboration service's REST API. Cheap to copy;
// copies share one session (token and account identity) and one refresh lock, so a token
// renewed by one task is seen by all. The session is the token's one owner: a renewal goes
// through it, is saved to credentials.json and to the running configuration's copy, and is
// told to whoever watches the token.

#include "config/app_config.hpp"
#include "http/client.hpp"
#include "i18n/lang.hpp"
#include "util/async.hpp"
#include "util/error.hpp"
#include "vontari/models.hpp"
#include "vontari/session_token.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vrr::vontari {

// Every request of the client is limited to this long.
inline constexpr std::chrono::seconds kRequestTimeout{45};
// Tokens closer than this to their expiry are renewed before use.
inline constexpr std::int64_t kTokenRenewMarginSeconds = 300;

struct ClientSession {
  std::optional<std::string> token;
  std::optional<std::string> user_id;
  std::optional<std::string> user_name;
  std::optional<std::string> user_nickname;
  // The profile has been fetched for the current token.
  bool identity_loaded = false;
};

struct IdentitySnapshot {
  std::optional<std::string> user_id;
  std::optional<std::string> user_name;
  std::optional<std::string> user_nickname;
};

struct Profile {
  std::string id;
  std::string name;
  std::string nickname;
  std::optional<std::string> email;
  bool is_assistant = false;
};

class VontariClient {
 public:
  explicit VontariClient(const AppConfig& config);
  // With a given HTTP client (tests pass one with other limits or certificates).
  VontariClient(const AppConfig& config, http::Client http);

  const std::string& base_url() const;

  // ---- session ----
  void set_token(const std::string& token);
  std::optional<std::string> get_token() const;
  std::optional<std::string> user_id() const;
  IdentitySnapshot identity_snapshot() const;
  ClientSession session_snapshot() const;
  void clear_session();
  // "Authorization: Bearer <token>" with a token, nothing without one.
  Result<http::Headers> auth_headers() const;

  // ---- the token's changes ----
  // The running configuration whose `token` follows this session's renewals and adoptions
  // (the copy the engines and the dashboard read).
  void keep_config_token(std::shared_ptr<AsyncShared<AppConfig>> config);
  // Tells `listener` of every later renewal or replacement of the token, until the watch goes.
  [[nodiscard]] TokenWatch watch_token(TokenListener listener);
  // A token from outside the session (the configuration's): when it is not the session's, the
  // session and the configuration's copy take it and the watchers hear it was replaced.
  Task<void> adopt_token(std::string token);
  // credentials.json's token as just read (none: the file is gone or holds none): the
  // configuration's copy follows it, and a token the session does not have is adopted.
  Task<void> follow_stored_token(std::optional<std::string> stored);

  // ---- sign-in and tokens ----
  Task<Result<std::string>> login(std::string email, std::string password);
  Task<Result<std::string>> login_with_api_key(std::string api_key, std::string api_secret);
  Task<Result<Profile>> get_my_profile();
  // Signs in again with the configuration's API key (or e-mail and password) and saves the
  // new token. The caller holds the refresh lock (refresh_token does).
  Task<Result<std::string>> refresh_token_inner(AppConfig config);
  Task<Result<std::string>> refresh_token(AppConfig config);
  // A token valid for at least five more minutes, renewing it when needed.
  Task<Result<std::string>> ensure_valid_token(AppConfig config);

  // ---- presence ----
  Task<Status> set_online_status(bool online);
  Task<Status> heartbeat_online();
  Task<Status> heartbeat_assistant(std::string active_provider);

  // ---- comments ----
  Task<Result<std::optional<std::string>>> add_room_comment(
      std::string room_id, std::string text, std::int32_t room_kind,
      std::optional<std::string> reply_to_id = std::nullopt,
      std::optional<std::vector<std::string>> mention_user_ids = std::nullopt,
      std::optional<std::vector<std::string>> file_ids = std::nullopt);
  Task<Result<std::optional<std::string>>> add_dm_comment(
      std::string target_user_id, std::string text,
      std::optional<std::string> reply_to_id = std::nullopt);
  Task<Result<CommentDetail>> get_comment(std::string comment_id);
  Task<Result<std::vector<std::string>>> mark_as_read(std::string room_id, std::int32_t room_kind,
                                                      std::vector<std::string> message_ids);
  Task<Status> toggle_reaction(std::string message_id, std::string emoji);

  // ---- tasks ----
  Task<Result<TaskItem>> get_task(std::string task_id);
  // The open tasks assigned to the signed-in user (at most 15), asked for in `lang`.
  Task<Result<std::vector<OpenTask>>> get_open_tasks(Lang lang);

  // ---- files ----
  // Uploads bytes already read (by a caller that checked the file itself); the file name and
  // media type come from `name_path`.
  Task<Result<std::optional<std::string>>> upload_file_content(std::filesystem::path name_path,
                                                               std::string content,
                                                               std::string room_id,
                                                               std::int32_t room_kind);
  Task<Result<std::optional<std::string>>> upload_local_file(std::filesystem::path local_path,
                                                             std::string room_id,
                                                             std::int32_t room_kind);
  Task<Result<std::filesystem::path>> download_file_to_cache(std::string file_id,
                                                             std::string file_name);

  struct State;

 private:
  Task<Result<http::Response>> send(http::Request request);
  Task<Result<std::string>> exchange_api_key(const std::string& api_key,
                                             const std::string& api_secret);
  // Puts `token` in the session; false when it was the session's already.
  bool replace_token(const std::string& token);
  Task<void> copy_token_to_config(std::optional<std::string> token);

  std::shared_ptr<State> state_;
};

}  // namespace vrr::vontari
