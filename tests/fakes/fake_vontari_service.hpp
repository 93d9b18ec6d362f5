#pragma once
// A stand-in for the Vontari collaboration service: its REST API on 127.0.0.1 (a port chosen
// by the system), with an in-memory store of accounts, comments, tasks and files, access
// tokens that look like the real JWTs (with an expiry), and per-path scripted failures.
//
// Everything the runner sends is in the request log of the underlying HttpServer, so tests
// assert on methods, paths, queries, headers, form fields and multipart parts in order.
// The real-time hub (/inboxhub, WebSocket) is served by the same HttpServer through server().
// Every member is safe to call from any thread.

#include "fakes/http_server.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vrr::test {

struct FakeAccount {
  std::string id;
  std::string name;
  std::string nickname;
  std::string email;
  std::string password;
  std::string api_key;
  std::string api_secret;
  bool is_assistant = true;
};

struct FakeComment {
  std::string id;
  std::string room_id;
  std::string room_kind;  // as sent ("3" for direct messages)
  std::string detail;
  std::string created_by;
  std::optional<std::string> reply_to;
  std::vector<std::string> mention_user_ids;
  std::vector<std::string> file_ids;
};

struct FakeFile {
  std::string id;
  std::string name;
  std::string content_type;
  std::string content;
  std::string room_id;
};

struct FakeReaction {
  std::string user_id;
  std::string message_id;
  std::string emoji;
};

// How the token exchange hands out the token inside `item`.
enum class TokenItemShape { LowerToken, UpperToken, PlainString };

class FakeVontariService {
 public:
  // Starts serving at once.
  FakeVontariService();
  ~FakeVontariService();
  FakeVontariService(const FakeVontariService&) = delete;
  FakeVontariService& operator=(const FakeVontariService&) = delete;

  // "http://127.0.0.1:PORT", what the runner takes as its API URL.
  std::string base_url() const;
  std::uint16_t port() const;
  // The server underneath: its request log, and the place for the hub's WebSocket route.
  HttpServer& server();

  // ---- accounts and tokens ----
  void add_account(FakeAccount account);
  // An account with an API key that is an AI assistant; returns it.
  FakeAccount add_assistant(std::string id = "assistant-1", std::string name = "Helper Bot");
  // Tokens handed out from now on live this long (default one hour).
  void set_token_lifetime(std::chrono::seconds lifetime);
  // Tokens handed out from now on carry no `exp` claim.
  void set_tokens_without_expiry(bool without);
  void set_token_item_shape(TokenItemShape shape);
  // A token for the account, accepted by every authorised route until it expires.
  std::string issue_token(const std::string& user_id,
                          std::optional<std::chrono::seconds> lifetime = std::nullopt);
  // Accepts a token made elsewhere (for example by make_jwt) as the account's, without expiry.
  void register_token(const std::string& token, const std::string& user_id);
  // A JWT with the given payload (base64url parts, signature not checked by anybody).
  static std::string make_jwt(const nlohmann::json& payload);
  // The account id that a token belongs to, while it is valid (the hub needs this).
  std::optional<std::string> user_for_token(const std::string& token) const;
  // Every token handed out so far stops being accepted, as if it had expired (by REST and the
  // hub alike); tokens issued later are not affected.
  void expire_tokens();
  // Tokens handed out so far, in order.
  std::vector<std::string> issued_tokens() const;

  // ---- store ----
  // A task as the service sends it; `id` is required, `users` lists the assignees.
  void add_task(nlohmann::json task);
  std::string add_comment(FakeComment comment);  // returns its id (one is made when empty)
  std::string add_file(std::string name, std::string content,
                       std::string content_type = "application/octet-stream");
  std::vector<FakeComment> comments() const;
  std::vector<FakeComment> comments_in(const std::string& room_id) const;
  std::vector<FakeFile> files() const;
  std::vector<FakeReaction> reactions() const;
  // Comments posted through the API (by the runner) so far, and a wait for a number of them.
  std::size_t posted_count() const;
  bool wait_for_posted(std::size_t count, std::chrono::milliseconds timeout) const;
  // Answer posts (comment posts) that the server's last stop cut off before the service took
  // them: it had not read them whole, or was failing them. A post it had stored counts as
  // taken even when its reply was cut off.
  std::size_t answer_posts_cut_by_last_stop() const;
  // The last online state a user reported, if any.
  std::optional<bool> online_state(const std::string& user_id) const;

  // ---- scripted failures ----
  // The next `times` requests to `path` (all of them when times < 0) get `reply` instead of
  // the real answer. A path ending in "*" matches every path with that prefix.
  void script(std::string path, HttpReply reply, int times = -1);
  // The real answer to `path`, sent after `delay`.
  void delay(std::string path, std::chrono::milliseconds delay);
  // Answers `path` without the delay again.
  void clear_delay(const std::string& path);
  void clear_scripts();

  // When requests to `path` arrived (before any scripted delay), in order.
  std::vector<std::chrono::steady_clock::time_point> arrivals(const std::string& path) const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
  HttpServer server_;
};

}  // namespace vrr::test
