#include "fakes/fake_vontari_service.hpp"

#include "util/strings.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

namespace vrr::test {

using nlohmann::json;

namespace {

// Leaves out the '=' padding, as the parts of a JWT require, so a tail of one byte gives two
// characters and a tail of two gives three: "Man" becomes "TWFu", "Ma" becomes "TWE" and "M"
// becomes "TQ".
std::string base64url(std::string_view s) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  // The step through unsigned char matters where plain char is signed: a byte from 0x80 up, as in
  // UTF-8 names, would otherwise sign-extend and spill ones over the neighbouring bytes of n.
  auto byte = [&](std::size_t k) {
    return static_cast<unsigned>(static_cast<unsigned char>(s[k]));
  };
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  // Afterwards i stands at a tail of zero, one or two bytes.
  for (; i + 2 < s.size(); i += 3) {
    unsigned n = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    for (int k = 18; k >= 0; k -= 6) out += kAlphabet[(n >> k) & 63];
  }
  if (s.size() - i == 1) {
    unsigned n = byte(i) << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
  } else if (s.size() - i == 2) {
    unsigned n = (byte(i) << 16) | (byte(i + 1) << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
  }
  return out;
}

// Whole seconds of wall-clock time, the unit of the `iat` and `exp` claims.
std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Repeats the status in the body, and the inner braces make `statusTexts` an array with one entry.
HttpReply status_texts(unsigned status, std::string text) {
  return HttpReply::json(status,
                         json{{"status", status}, {"statusTexts", {std::move(text)}}}.dump());
}

HttpReply ok_item(json item) {
  return HttpReply::json(json{{"status", 200}, {"item", std::move(item)}}.dump());
}

// The values of indexed form fields "Name[0]", "Name[1]", ... in index order.
std::vector<std::string> indexed_fields(const RecordedRequest& r, std::string_view name) {
  // Keyed by number so that "Name[10]" comes after "Name[2]", which text order would reverse. A
  // repeated index keeps the last value, and gaps in the numbering close up in the result.
  std::map<int, std::string> found;
  for (const auto& [k, v] : r.form()) {
    // The size test guarantees at least one character between the brackets.
    if (k.size() > name.size() + 2 && k.compare(0, name.size(), name) == 0 &&
        k[name.size()] == '[' && k.back() == ']') {
      // std::stoi stops at the closing bracket: for "MessageIds[12]" it is given "12]" and yields
      // 12.
      found[std::stoi(k.substr(name.size() + 1))] = v;
    }
  }
  std::vector<std::string> out;
  for (auto& [i, v] : found) out.push_back(std::move(v));
  return out;
}

bool path_matches(const std::string& pattern, const std::string& path) {
  if (!pattern.empty() && pattern.back() == '*') {
    return path.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
  }
  return pattern == path;
}

// "/api/comment/{id}/TR": the id when `path` has that shape.
std::optional<std::string> middle(const std::string& path, std::string_view prefix,
                                  std::string_view suffix) {
  // Refuses an empty id, and keeps prefix and suffix from overlapping, so the subtractions below
  // can't wrap. "/api/comment/c-1/TR" gives "c-1".
  if (path.size() <= prefix.size() + suffix.size()) return std::nullopt;
  if (path.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  if (path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0) return std::nullopt;
  return path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
}

}  // namespace

// Lists keep insertion order, which is the order tests see, and lookups by id return the first
// match when ids repeat.
struct FakeVontariService::Impl {
  struct Script {
    std::string path;
    HttpReply reply;
    int remaining;  // < 0: until cleared
  };
  // The expiry is kept beside the token, so checking one never means decoding the JWT. An empty
  // `exp` means it doesn't expire by itself.
  struct TokenInfo {
    std::string user_id;
    std::optional<std::int64_t> exp;
  };

  // Mutable because the const getters lock too. It isn't recursive, so code that holds it must not
  // call a public method that locks.
  mutable std::mutex m;
  mutable std::condition_variable posted_cv;
  // Counts only comments posted through the API; those seeded with add_comment are in `comments`
  // but not here.
  std::size_t posted = 0;
  std::vector<FakeAccount> accounts;
  std::map<std::string, TokenInfo> tokens;
  // Filled by issue() alone, so tokens from register_token are accepted but not listed.
  std::vector<std::string> token_order;
  std::chrono::seconds token_lifetime{3600};
  bool without_exp = false;
  TokenItemShape item_shape = TokenItemShape::LowerToken;
  std::vector<json> tasks;
  std::vector<FakeComment> comments;
  std::vector<FakeFile> files;
  std::vector<FakeReaction> reactions;
  std::map<std::string, bool> online;
  std::vector<Script> scripts;
  std::map<std::string, std::chrono::milliseconds> delays;
  // Keyed by the exact request path, on the steady clock so that intervals between requests don't
  // jump with the system time.
  std::map<std::string, std::vector<std::chrono::steady_clock::time_point>> arrivals;
  // One counter serves all prefixes, so numbers aren't consecutive per kind: after a token has
  // taken "jti-1", the next comment is "c-2".
  std::uint64_t next_id = 1;

  std::string new_id(std::string_view prefix) {
    return std::string(prefix) + std::to_string(next_id++);
  }

  // The pointer leads into the vector, so use it only under the lock and before another account is
  // added.
  const FakeAccount* account(const std::string& id) const {
    for (const auto& a : accounts) {
      if (a.id == id) return &a;
    }
    return nullptr;
  }

  // Under the lock.
  std::string issue(const std::string& user_id, std::optional<std::chrono::seconds> lifetime) {
    const std::int64_t now = unix_now();
    // An unknown user still gets a working token, just with an empty `unique_name`.
    json payload = {{"nameid", user_id},
                    {"unique_name", account(user_id) ? account(user_id)->name : ""},
                    {"iat", now},
                    {"jti", new_id("jti-")}};
    std::optional<std::int64_t> exp;
    // An explicit lifetime wins over without_exp. At time 1000 the default of 3600 gives an `exp`
    // of 4600; a lifetime of zero gives a token that is already expired.
    if (!without_exp || lifetime) {
      exp = now + (lifetime ? *lifetime : token_lifetime).count();
      payload["exp"] = *exp;
    }
    std::string token = FakeVontariService::make_jwt(payload);
    tokens[token] = TokenInfo{user_id, exp};
    token_order.push_back(token);
    return token;
  }

  // The signed-in account of an authorised request, or the 401 answer.
  std::optional<std::string> caller(const RecordedRequest& r, HttpReply* refused) {
    // Writes to `refused` only when it returns nothing. The scheme is compared with exact case,
    // including the space after it.
    auto header = r.header("Authorization");
    const std::string prefix = "Bearer ";
    if (!header || header->compare(0, prefix.size(), prefix) != 0) {
      *refused = status_texts(401, "Yetkisiz erişim");
      return std::nullopt;
    }
    auto it = tokens.find(header->substr(prefix.size()));
    // The second named by `exp` already counts as expired: a token with exp 1000 passes at 999 and
    // is refused at 1000. user_for_token applies the same test, and expire_tokens relies on it.
    if (it == tokens.end() || (it->second.exp && *it->second.exp <= unix_now())) {
      *refused = status_texts(401, "Oturum süresi doldu");
      return std::nullopt;
    }
    return it->second.user_id;
  }

  // The earliest registered match wins, so scripts for one path queue up: one with times 1
  // followed by one with times -1 answers once with the first, then with the second until cleared.
  std::optional<HttpReply> take_script(const std::string& path) {
    for (auto it = scripts.begin(); it != scripts.end(); ++it) {
      if (!path_matches(it->path, path)) continue;
      // Copied first, because the erase below destroys the entry.
      HttpReply reply = it->reply;
      // A negative count fails the first test, so it is never decremented and the script stays.
      if (it->remaining > 0 && --it->remaining == 0) scripts.erase(it);
      return reply;
    }
    return std::nullopt;
  }

  HttpReply handle(const RecordedRequest& r) {
    std::lock_guard lock(m);
    arrivals[r.path].push_back(std::chrono::steady_clock::now());
    // A scripted reply skips the token check and leaves the store alone: a scripted POST
    // /api/comment adds no comment and doesn't raise `posted`. It also keeps its own delay, since
    // `delays` is applied only to real answers.
    if (auto scripted = take_script(r.path)) return *scripted;
    HttpReply reply = answer(r);
    for (const auto& [pattern, d] : delays) {
      if (path_matches(pattern, r.path)) reply.delay = d;
    }
    return reply;
  }

  HttpReply answer(const RecordedRequest& r) {
    const std::string& p = r.path;
    // These two routes come before the token check because they are where a client gets its first
    // token.
    if (r.method == "POST" && p == "/api/User/Token") return sign_in(r);
    if (r.method == "POST" && p == "/api/ApiKeys/TokenExchange") return token_exchange(r);

    HttpReply refused;
    auto user = caller(r, &refused);
    if (!user) return refused;

    if (r.method == "GET" && p == "/api/User/MyProfile") return profile(*user);
    if (r.method == "POST" && p == "/api/User/OnlineOpen") {
      // Any value other than "1", or a missing field, is stored as offline.
      online[*user] = r.form_field("Online") == "1";
      return ok_item(true);
    }
    if (r.method == "POST" && p == "/api/User/LastOnlineTimeUpdate/TR") return ok_item(true);
    if (r.method == "POST" && p == "/api/Assistant/Heartbeat") return ok_item(true);
    if (r.method == "POST" && p == "/api/comment") return post_comment(r, *user);
    if (r.method == "POST" && p == "/api/comment/MarkAsRead") {
      // Echoes the ids back; no read state is stored.
      return ok_item(indexed_fields(r, "MessageIds"));
    }
    if (r.method == "POST" && p == "/api/comment/ToggleReaction") {
      // Logs each call as it came: a second toggle of the same emoji adds another entry and
      // doesn't remove the first.
      reactions.push_back(
          {*user, r.form_field("MessageId").value_or(""), r.form_field("Emoji").value_or("")});
      return ok_item(true);
    }
    if (auto id = middle(p, "/api/comment/", "/TR"); r.method == "GET" && id) return comment(*id);
    if (auto id = middle(p, "/api/ToDoJob/Job/", "/TR"); r.method == "GET" && id) return task(*id);
    if (r.method == "POST" && p == "/api/ToDoJob/MultipleGet") return open_tasks(r);
    if (r.method == "POST" && p == "/api/Files/Add") return upload(r);
    // With an empty suffix, whatever follows the prefix is the id. It is percent-decoded so that
    // an escaped id still finds its file.
    if (auto id = middle(p, "/api/Files/", ""); r.method == "GET" && id) {
      return download(percent_decode(*id));
    }
    return status_texts(404, "Bulunamadı");
  }

  HttpReply sign_in(const RecordedRequest& r) {
    auto email = r.form_field("Email");
    auto password = r.form_field("Password");
    for (const auto& a : accounts) {
      // Accounts without an email are passed over, so a blank field can't match them. A missing
      // field is an empty optional and equals no string.
      if (!a.email.empty() && email == a.email && password == a.password) {
        std::string token = issue(a.id, std::nullopt);
        return ok_item({{"token", token},
                        {"refreshToken", "refresh-" + a.id},
                        {"id", a.id},
                        {"email", a.email},
                        {"name", a.name},
                        {"nickname", a.nickname}});
      }
    }
    return status_texts(401, "E-posta veya şifre hatalı");
  }

  HttpReply token_exchange(const RecordedRequest& r) {
    auto key = r.form_field("ApiKey");
    auto secret = r.form_field("ApiSecret");
    for (const auto& a : accounts) {
      // As in sign_in, an account without a key can't be matched by a blank one.
      if (!a.api_key.empty() && key == a.api_key && secret == a.api_secret) {
        std::string token = issue(a.id, std::nullopt);
        // Each shape returns from its case, so a matching account never falls through to the 401
        // below.
        switch (item_shape) {
          case TokenItemShape::PlainString:
            return ok_item(token);
          case TokenItemShape::UpperToken:
            return ok_item({{"Token", token}, {"UserId", a.id}});
          case TokenItemShape::LowerToken:
            return ok_item({{"token", token}, {"userId", a.id}});
        }
      }
    }
    return status_texts(401, "Geçersiz API anahtarı veya gizli anahtar");
  }

  HttpReply profile(const std::string& user_id) {
    const FakeAccount* a = account(user_id);
    // Reached when a token was issued or registered for an id that has no account.
    if (a == nullptr) return status_texts(404, "Kullanıcı bulunamadı");
    return ok_item({{"id", a->id},
                    {"name", a->name},
                    {"nickname", a->nickname},
                    {"email", a->email},
                    {"isAssistant", a->is_assistant},
                    {"userType", a->is_assistant ? 4 : 1}});
  }

  HttpReply post_comment(const RecordedRequest& r, const std::string& user) {
    // Missing fields become empty strings and aren't refused; only reply_to keeps the difference
    // between absent and empty.
    FakeComment c;
    c.id = new_id("c-");
    c.room_id = r.form_field("DynamicId").value_or("");
    c.room_kind = r.form_field("DynamicType").value_or("");
    c.detail = r.form_field("Detail").value_or("");
    c.created_by = user;
    c.reply_to = r.form_field("ReplyToId");
    c.mention_user_ids = indexed_fields(r, "MentionUserIds");
    c.file_ids = indexed_fields(r, "PackageFiles");
    comments.push_back(c);
    // Raised after the comment is stored and under the same lock, so a test woken by
    // wait_for_posted finds the comment in the list.
    ++posted;
    posted_cv.notify_all();
    return ok_item({{"id", c.id}, {"dynamicId", c.room_id}});
  }

  HttpReply comment(const std::string& id) {
    for (const auto& c : comments) {
      if (c.id != id) continue;
      json docs = json::array();
      // Documents are looked up when the comment is read, so a file may be added after it. Ids
      // without a stored file are left out.
      for (const auto& fid : c.file_ids) {
        for (const auto& f : files) {
          if (f.id == fid) {
            // The extension keeps its dot and starts at the last one: "report.tar.gz" gives ".gz",
            // and a name without a dot gives an empty string.
            auto dot = f.name.rfind('.');
            docs.push_back({{"id", f.id},
                            {"name", f.name},
                            {"extension", dot == std::string::npos ? "" : f.name.substr(dot)},
                            {"size", f.content.size()}});
          }
        }
      }
      return ok_item({{"id", c.id},
                      {"detail", c.detail},
                      {"CreatedBy", c.created_by},
                      {"documents", docs},
                      {"mentionUserIds", c.mention_user_ids}});
    }
    return status_texts(404, "Yorum bulunamadı");
  }

  HttpReply task(const std::string& id) {
    for (const auto& t : tasks) {
      if (t.value("id", "") == id) return ok_item(t);
    }
    return status_texts(404, "Görev bulunamadı");
  }

  HttpReply open_tasks(const RecordedRequest& r) {
    const std::string assignee = r.form_field("AssignedUserId").value_or("");
    const int status = std::stoi(r.form_field("Status").value_or("0"));
    const std::size_t skip = std::stoul(r.form_field("Skip").value_or("0"));
    const std::size_t take = std::stoul(r.form_field("Take").value_or("15"));
    json out = json::array();
    std::size_t seen = 0;
    for (const auto& t : tasks) {
      if (t.value("status", 0) != status) continue;
      bool assigned = false;
      for (const auto& u : t.value("users", json::array())) {
        if (u.value("id", "") == assignee) assigned = true;
      }
      // `seen` moves only for tasks that match both status and assignee, so Skip counts matches
      // and not stored tasks. With three matches, Skip 1 and Take 1, the first is passed over, the
      // second is returned and the third ends the loop.
      if (!assigned || seen++ < skip) continue;
      if (out.size() == take) break;
      out.push_back(t);
    }
    return ok_item(out);
  }

  HttpReply upload(const RecordedRequest& r) {
    FakeFile f;
    // Drawn before the parts are checked, so a refused upload still uses up a number.
    f.id = new_id("file-");
    bool has_file = false;
    // Parts may come in any order; with several "File" parts the last one is kept.
    for (const auto& part : r.multipart()) {
      if (part.name == "DynamicId") f.room_id = part.content;
      if (part.name == "File") {
        has_file = true;
        f.name = part.filename.value_or("");
        f.content_type = part.content_type.value_or("");
        f.content = part.content;
      }
    }
    if (!has_file) return status_texts(400, "Dosya eksik");
    files.push_back(f);
    return ok_item({{"id", f.id}, {"name", f.name}});
  }

  HttpReply download(const std::string& id) {
    for (const auto& f : files) {
      if (f.id == id) {
        // Success sends the raw bytes under the stored content type, without the JSON `item`
        // wrapper; a missing file still gets the JSON error.
        HttpReply reply;
        reply.status = 200;
        reply.body = f.content;
        reply.headers.emplace_back("Content-Type", f.content_type);
        return reply;
      }
    }
    return status_texts(404, "Dosya bulunamadı");
  }
};

FakeVontariService::FakeVontariService() : impl_(std::make_shared<Impl>()) {
  // Set before start(), so the first request already finds its handler. The lambda holds its own
  // shared_ptr, which keeps the store alive for as long as the handler exists.
  server_.set_fallback([impl = impl_](const RecordedRequest& r) { return impl->handle(r); });
  server_.start();
}

FakeVontariService::~FakeVontariService() {
  // Stopped while the store and the server object are both still whole, before any member is
  // destroyed.
  server_.stop();
}

std::string FakeVontariService::base_url() const {
  return server_.base_url();
}
std::uint16_t FakeVontariService::port() const {
  return server_.port();
}
HttpServer& FakeVontariService::server() {
  return server_;
}

void FakeVontariService::add_account(FakeAccount account) {
  std::lock_guard lock(impl_->m);
  impl_->accounts.push_back(std::move(account));
}

FakeAccount FakeVontariService::add_assistant(std::string id, std::string name) {
  FakeAccount a;
  a.id = std::move(id);
  a.name = std::move(name);
  a.nickname = "helper";
  // Built from a.id because `id` has been moved from. The default id gives the key
  // "key-assistant-1" and the secret "secret-assistant-1".
  a.email = a.id + "@assistants.example";
  a.api_key = "key-" + a.id;
  a.api_secret = "secret-" + a.id;
  a.is_assistant = true;
  // add_account takes the lock itself, so this method must not hold it here.
  add_account(a);
  return a;
}

void FakeVontariService::set_token_lifetime(std::chrono::seconds lifetime) {
  std::lock_guard lock(impl_->m);
  impl_->token_lifetime = lifetime;
}

void FakeVontariService::set_tokens_without_expiry(bool without) {
  std::lock_guard lock(impl_->m);
  impl_->without_exp = without;
}

void FakeVontariService::set_token_item_shape(TokenItemShape shape) {
  std::lock_guard lock(impl_->m);
  impl_->item_shape = shape;
}

std::string FakeVontariService::issue_token(const std::string& user_id,
                                            std::optional<std::chrono::seconds> lifetime) {
  std::lock_guard lock(impl_->m);
  return impl_->issue(user_id, lifetime);
}

void FakeVontariService::register_token(const std::string& token, const std::string& user_id) {
  std::lock_guard lock(impl_->m);
  // An `exp` claim inside the token text isn't read. Registering a token that had expired makes it
  // valid again.
  impl_->tokens[token] = Impl::TokenInfo{user_id, std::nullopt};
}

std::string FakeVontariService::make_jwt(const json& payload) {
  // Makes tokens with equal payloads differ, so they stay separate keys in `tokens`. It is atomic
  // because this static method runs without the lock and is shared by all instances.
  static std::atomic<std::uint64_t> counter{0};
  std::string signature = "fake-signature-" + std::to_string(++counter);
  return base64url(R"({"alg":"HS256","typ":"JWT"})") + "." + base64url(payload.dump()) + "." +
         base64url(signature);
}

std::optional<std::string> FakeVontariService::user_for_token(const std::string& token) const {
  std::lock_guard lock(impl_->m);
  auto it = impl_->tokens.find(token);
  if (it == impl_->tokens.end() || (it->second.exp && *it->second.exp <= unix_now())) {
    return std::nullopt;
  }
  return it->second.user_id;
}

void FakeVontariService::expire_tokens() {
  std::lock_guard lock(impl_->m);
  const std::int64_t now = unix_now();
  // Setting `exp` to the present second is enough, since the checks refuse a token at that second.
  // Tokens without an expiry get one here too, while the claims inside the token text stay
  // unchanged.
  for (auto& [token, info] : impl_->tokens) info.exp = now;
}

std::vector<std::string> FakeVontariService::issued_tokens() const {
  std::lock_guard lock(impl_->m);
  return impl_->token_order;
}

void FakeVontariService::add_task(json task) {
  std::lock_guard lock(impl_->m);
  impl_->tasks.push_back(std::move(task));
}

std::string FakeVontariService::add_comment(FakeComment comment) {
  std::lock_guard lock(impl_->m);
  // An id given by the caller is taken as it is; if it repeats an earlier one, lookups keep
  // finding the earlier comment.
  if (comment.id.empty()) comment.id = impl_->new_id("c-");
  impl_->comments.push_back(comment);
  return comment.id;
}

std::string FakeVontariService::add_file(std::string name, std::string content,
                                         std::string content_type) {
  std::lock_guard lock(impl_->m);
  // Follows the field order of FakeFile, where the content type comes before the content, unlike
  // the parameters. The room stays empty.
  FakeFile f{impl_->new_id("file-"), std::move(name), std::move(content_type), std::move(content),
             ""};
  impl_->files.push_back(f);
  return f.id;
}

// Returns a copy, so a test can walk through it while requests go on adding comments.
std::vector<FakeComment> FakeVontariService::comments() const {
  std::lock_guard lock(impl_->m);
  return impl_->comments;
}

std::vector<FakeComment> FakeVontariService::comments_in(const std::string& room_id) const {
  std::lock_guard lock(impl_->m);
  std::vector<FakeComment> out;
  for (const auto& c : impl_->comments) {
    if (c.room_id == room_id) out.push_back(c);
  }
  return out;
}

std::vector<FakeFile> FakeVontariService::files() const {
  std::lock_guard lock(impl_->m);
  return impl_->files;
}

std::vector<FakeReaction> FakeVontariService::reactions() const {
  std::lock_guard lock(impl_->m);
  return impl_->reactions;
}

std::size_t FakeVontariService::posted_count() const {
  std::lock_guard lock(impl_->m);
  return impl_->posted;
}

bool FakeVontariService::wait_for_posted(std::size_t count,
                                         std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->m);
  // The lock is released while waiting, which lets post_comment run. `count` is a total since
  // construction, so to wait for one more, pass posted_count() + 1; a total already reached
  // returns at once.
  return impl_->posted_cv.wait_for(lock, timeout, [&] { return impl_->posted >= count; });
}

std::size_t FakeVontariService::answer_posts_cut_by_last_stop() const {
  std::size_t n = 0;
  for (const auto& c : server_.cut_by_last_stop()) {
    const bool taken = c.status && *c.status / 100 == 2;
    if (c.method == "POST" && c.path == "/api/comment" && !taken) ++n;
  }
  return n;
}

std::optional<bool> FakeVontariService::online_state(const std::string& user_id) const {
  std::lock_guard lock(impl_->m);
  auto it = impl_->online.find(user_id);
  if (it == impl_->online.end()) return std::nullopt;
  return it->second;
}

void FakeVontariService::script(std::string path, HttpReply reply, int times) {
  // Must not be stored: take_script removes an entry only when it counts down to zero, so one that
  // starts at zero would answer forever.
  if (times == 0) return;
  std::lock_guard lock(impl_->m);
  impl_->scripts.push_back({std::move(path), std::move(reply), times});
}

void FakeVontariService::delay(std::string path, std::chrono::milliseconds delay) {
  std::lock_guard lock(impl_->m);
  impl_->delays[std::move(path)] = delay;
}

void FakeVontariService::clear_delay(const std::string& path) {
  std::lock_guard lock(impl_->m);
  impl_->delays.erase(path);
}

// Drops the delays as well as the scripts.
void FakeVontariService::clear_scripts() {
  std::lock_guard lock(impl_->m);
  impl_->scripts.clear();
  impl_->delays.clear();
}

std::vector<std::chrono::steady_clock::time_point> FakeVontariService::arrivals(
    const std::string& path) const {
  std::lock_guard lock(impl_->m);
  // Looks up the exact path, so a trailing '*' isn't a wildcard here. Requests that got a scripted
  // reply are included.
  auto it = impl_->arrivals.find(path);
  if (it == impl_->arrivals.end()) return {};
  return it->second;
}

}  // namespace vrr::test
