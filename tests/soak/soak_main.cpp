// The fault soak: the real `bridge` (shell engine) against the fake service and its hub, for a
// fixed number of messages across many rooms (direct messages, mentions, chat commands,
// attachments), while faults are injected at random: the hub dropped or closed, garbage
// frames, refused and unauthorised upgrades, the server restarted on its port, REST 500s and
// slow replies, tokens expired by the service, the credentials file rewritten, deleted and
// (once the bridge has ended its connection) restored. The run is seeded; the seed is printed so
// that a failure can be replayed.
//
// Verdict: every message that went out in full on a hub connection whose handshake was done,
// while the bridge was signed in, is answered exactly once, in its own room, with its own
// text (save those whose answer post a server stop cut off, no more of them than the service
// counted such posts); no answer comes twice; after SIGTERM the bridge exits, and no process it
// started is left; and, connected and idle at the end, it holds no more descriptors than it did
// connected and idle after start-up (the least of several samples each, so a passing request does
// not count).
//
//   test_soak [--messages N] [--seed S] [--rooms N] [--fault-rate P] [--binary PATH] [--keep]
//             [--verbose]
// (--fault-rate: the chance of a fault before each message; --keep: the home folder with the
// bridge's output stays; --verbose: each fault with its time.)
// VRR_SOAK_MESSAGES and VRR_SOAK_SEED set the count and the seed too (arguments win).

#include "fakes/fake_hub.hpp"
#include "fakes/fake_vontari_service.hpp"
#include "soak/soak_ledger.hpp"
#include "soak/soak_process.hpp"

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

// POSIX leaves it to the program to declare this variable; child_environment walks it.
extern char** environ;

namespace vrr::soak {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Ends a frame in the raw text sent to the hub's clients, so one send can hold several frames.
const std::string RS(1, '\x1e');

struct Options {
  std::size_t messages = 80;
  std::uint64_t seed = 0;
  std::size_t rooms = 24;
  double fault_rate = 0.06;
  fs::path binary = VRR_BINARY_PATH;
  bool keep = false;
  bool verbose = false;
};

enum class Fault {
  HubDrop,
  CloseFrame,
  Garbage,
  RefusedUpgrade,
  UnauthorizedUpgrade,
  Restart,
  Rest500,
  SlowReply,
  TokenExpiry,
  CredentialsRewritten,
  CredentialsDeleted,
};
// Must match the number of enumerators above. Faults are drawn as 0 to kFaultKinds - 1 and cast,
// so the values must also stay contiguous from 0; a fault added without raising this would never
// be drawn.
constexpr int kFaultKinds = 11;

const char* fault_name(Fault f) {
  switch (f) {
    case Fault::HubDrop:
      return "hub dropped";
    case Fault::CloseFrame:
      return "close frame";
    case Fault::Garbage:
      return "garbage frames";
    case Fault::RefusedUpgrade:
      return "refused upgrade";
    case Fault::UnauthorizedUpgrade:
      return "401 upgrade";
    case Fault::Restart:
      return "server restart";
    case Fault::Rest500:
      return "REST 500";
    case Fault::SlowReply:
      return "slow reply";
    case Fault::TokenExpiry:
      return "token expiry";
    case Fault::CredentialsRewritten:
      return "credentials rewritten";
    case Fault::CredentialsDeleted:
      return "credentials deleted";
  }
  return "?";
}

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// A total of 5 with kinds a (2) and b (3) gives "5 {a 2, b 3}".
std::string census_text(const FdCensus& c) {
  std::string out = std::to_string(c.total) + " {";
  bool first = true;
  for (const auto& [kind, n] : c.by_kind) {
    out += (first ? "" : ", ") + kind + " " + std::to_string(n);
    first = false;
  }
  return out + "}";
}

// Kind 3 is treated as a direct-message room; every other kind takes mentions instead.
struct Room {
  std::string id;
  int kind;
};

class Soak {
 public:
  // opt_ is declared before rng_, so it is already filled when the seed is read from it.
  explicit Soak(Options o) : opt_(std::move(o)), rng_(opt_.seed) {}

  int run();

 private:
  // ---- set-up ----
  void write_credentials(const std::string& content);
  std::string read_credentials() const;
  std::vector<std::string> child_environment() const;

  // ---- messages ----
  void push_message(std::size_t index);
  void push_event(SentMessage& m, const std::string& target, const json& event);
  std::vector<PostedAnswer> answers() const;

  // ---- faults ----
  void maybe_inject_fault();
  void inject(Fault f);
  void later(std::chrono::milliseconds after, std::function<void()> action);
  void run_due(bool all);

  FdCensus quiet_census(const char* when);
  void restart_server();
  bool wait_connected(std::chrono::milliseconds limit);
  bool signed_out_now() const;
  void print_log_tail(std::size_t lines) const;

  template <class T>
  T uniform(T lo, T hi) {
    if constexpr (std::is_floating_point_v<T>) {
      return std::uniform_real_distribution<T>(lo, hi)(rng_);
    } else {
      return std::uniform_int_distribution<T>(lo, hi)(rng_);
    }
  }
  bool chance(double p) { return uniform(0.0, 1.0) < p; }

  Options opt_;
  std::mt19937_64 rng_;
  // Declared before the fakes: their delivery reports land here until they are gone.
  std::deque<SentMessage> sent_;
  std::atomic<SignOutEpoch> sign_out_epoch_{0};
  // A delivery is counted either wholly before a deletion's excuses are handed out or after
  // its epoch changed, never in between.
  std::mutex deliveries_m_;
  std::vector<ServerStop> stops_;
  test::FakeVontariService fake_;
  test::FakeHub hub_{fake_, std::chrono::milliseconds(2000)};
  test::FakeAccount assistant_;
  fs::path home_;
  fs::path credentials_;
  fs::path log_;
  std::vector<Room> rooms_;
  std::map<Fault, std::size_t> faults_;
  struct Pending {
    Clock::time_point at;
    std::function<void()> action;
  };
  std::vector<Pending> pending_;
  bool server_down_ = false;
  bool upgrades_refused_ = false;
  // Deletions after which the bridge kept its hub connection too long.
  std::size_t sign_outs_ignored_ = 0;
  std::map<std::string, bool> slow_paths_;
  pid_t bridge_pid_ = -1;
  std::size_t port_busy_ = 0;
  std::size_t faults_held_back_ = 0;
  Clock::time_point started_ = Clock::now();
};

void Soak::write_credentials(const std::string& content) {
  // Written whole and moved into place, as the program's own writers do.
  fs::path tmp = credentials_;
  tmp += ".soak-tmp";
  {
    // The inner block closes the stream, and so flushes it, before the rename. The temporary file
    // lies in the same folder, so the rename replaces the old file in one step and a reader finds
    // either the old content or the new.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << content;
  }
  fs::rename(tmp, credentials_);
}

std::string Soak::read_credentials() const {
  std::ifstream in(credentials_, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Copies the soak's own environment without the settings that could steer the bridge, then adds
// the soak's values. Each name added below is also filtered out above, so none appears twice.
std::vector<std::string> Soak::child_environment() const {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    if (name == "HOME" || name == "USERPROFILE" || name.starts_with("VONTARI_") ||
        name == "AUTO_APPROVE_SHELL" || name == "CLAUDE_CONFIG_DIR" || name == "CODEX_HOME" ||
        name == "ANTIGRAVITY_APP_DATA_DIR" || name == "NO_COLOR") {
      continue;
    }
    env.push_back(entry);
  }
  for (const auto& [k, v] :
       std::map<std::string, std::string>{{"HOME", home_.string()},
                                          {"USERPROFILE", home_.string()},
                                          {"VONTARI_API_URL", fake_.base_url()},
                                          {"VONTARI_DEVICE_ID", "dev-soak"},
                                          {"VONTARI_SYNC_MCP", "0"},
                                          {"VONTARI_LANG", "en"},
                                          {"NO_COLOR", "1"}}) {
    env.push_back(k + "=" + v);
  }
  return env;
}

// The fake service also holds the users' messages, which push_message adds; only the assistant's
// comments are answers.
std::vector<PostedAnswer> Soak::answers() const {
  std::vector<PostedAnswer> out;
  for (const auto& c : fake_.comments()) {
    if (c.created_by != assistant_.id) continue;
    out.push_back({c.room_id, c.reply_to.value_or(""), c.detail});
  }
  return out;
}

void Soak::push_event(SentMessage& m, const std::string& target, const json& event) {
  SentMessage* msg = &m;
  const SignOutEpoch at_push = sign_out_epoch_.load();
  hub_.push_invocation_tracked(target, json::array({event}), [this, msg, at_push](bool written) {
    if (!written) return;
    std::lock_guard lock(deliveries_m_);
    record_delivery(*msg, at_push, sign_out_epoch_.load());
  });
}

bool Soak::signed_out_now() const {
  return signed_out(sign_out_epoch_.load());
}

// Records the message in the ledger, stores its comment in the fake service and only then pushes
// the event, so that the comment is already there if the bridge asks for it.
void Soak::push_message(std::size_t index) {
  SentMessage& m = sent_.emplace_back();
  m.index = index;
  m.comment_id = "soak-c-" + std::to_string(index);
  m.marker = "soak-" + std::to_string(index);
  const double pick = uniform(0.0, 1.0);
  // The cut-offs give 35 % direct messages, 25 % mentions, 20 % commands and 20 % attachments; a
  // pick of 0.7, for example, is a command.
  m.kind = pick < 0.35  ? MessageKind::Direct
           : pick < 0.6 ? MessageKind::Mention
           : pick < 0.8 ? MessageKind::Command
                        : MessageKind::Attachment;

  // Direct messages and attachments in direct-message rooms, mentions in the others,
  // commands anywhere.
  std::vector<const Room*> fitting;
  for (const auto& r : rooms_) {
    const bool dm = r.kind == 3;
    if ((m.kind == MessageKind::Direct || m.kind == MessageKind::Attachment) && !dm) continue;
    if (m.kind == MessageKind::Mention && dm) continue;
    fitting.push_back(&r);
  }
  const Room& room = *fitting[uniform<std::size_t>(0, fitting.size() - 1)];
  m.room_id = room.id;

  test::FakeComment c;
  c.id = m.comment_id;
  c.room_id = room.id;
  c.room_kind = std::to_string(room.kind);
  c.created_by = "user-" + std::to_string(uniform(1, 9));
  // Each text contains the marker in a place from which the answer should repeat it, because judge
  // counts an answer without it as misplaced.
  switch (m.kind) {
    case MessageKind::Direct:
      c.detail = "$ echo " + m.marker;
      break;
    case MessageKind::Mention:
      c.detail = "$ echo " + m.marker + " @helper";
      c.mention_user_ids = {assistant_.id};
      break;
    case MessageKind::Command:
      c.detail = chance(0.5) ? "/lang " + m.marker : "/workspace /nonexistent/" + m.marker;
      break;
    case MessageKind::Attachment:
      // The shell runs the command and stops before the attachment list that follows it.
      c.detail = "$ echo " + m.marker + "; exit 0";
      c.file_ids = {fake_.add_file(m.marker + ".txt", "attachment of " + m.marker, "text/plain")};
      break;
  }
  fake_.add_comment(c);

  json event = {{"dynamicId", room.id},
                {"dynamicType", room.kind},
                {"commentId", m.comment_id},
                {"createdBy", c.created_by},
                {"text", c.detail}};
  if (!c.mention_user_ids.empty()) event["mentionUserIds"] = c.mention_user_ids;
  push_event(m, "ReceiveInboxEvent", event);
  // The service sometimes tells of one comment twice, under another target.
  if (chance(0.06)) {
    m.repeated = true;
    // About half of the repeats follow at once and the others after 10 to 400 ms, so the second
    // copy can meet the message at different stages of being answered.
    if (chance(0.5)) std::this_thread::sleep_for(std::chrono::milliseconds(uniform(10, 400)));
    // Both pushes report to the same entry. If only one of them gets through, the message still
    // counts as delivered; if both do, it still counts once.
    push_event(m, "ReceiveComment", event);
  }
}

// Starts no timer or thread. The action runs at the first run_due call after the delay, so a long
// pause in the main loop postpones it.
void Soak::later(std::chrono::milliseconds after, std::function<void()> action) {
  pending_.push_back({Clock::now() + after, std::move(action)});
}

// Runs the actions whose time has come or, with `all`, every queued one without waiting for its
// time. Those that are ready run in the order they were queued, not by their time.
void Soak::run_due(bool all) {
  for (;;) {
    auto it = std::find_if(pending_.begin(), pending_.end(),
                           [&](const Pending& p) { return all || p.at <= Clock::now(); });
    if (it == pending_.end()) return;
    // Moved out and erased before it is called, and the search starts afresh afterwards, so an
    // action may queue another without upsetting an iterator in use.
    auto action = std::move(it->action);
    pending_.erase(it);
    action();
  }
}

void Soak::maybe_inject_fault() {
  if (!chance(opt_.fault_rate)) return;
  const Fault f = static_cast<Fault>(uniform(0, kFaultKinds - 1));
  // A fault that ends the connection hits a connected bridge, one at a time: otherwise they
  // pile up on a bridge that is reconnecting anyway, and few messages reach it at all.
  const bool disconnects = f != Fault::Garbage && f != Fault::Rest500 && f != Fault::SlowReply;
  if (disconnects &&
      (server_down_ || upgrades_refused_ || signed_out_now() || hub_.open_connections() == 0)) {
    ++faults_held_back_;
    return;
  }
  inject(f);
}

void Soak::inject(Fault f) {
  switch (f) {
    case Fault::HubDrop:
      hub_.drop_all();
      break;
    case Fault::CloseFrame:
      hub_.close_all();
      break;
    case Fault::Garbage: {
      static const std::vector<std::string> junk = {
          "not json at all" + RS,
          RS + RS + RS,
          R"({"type":1,"target":"ReceiveInboxEvent","arguments":[)" + RS,
          R"({"type":"one"})" + RS + R"([1,2,3])" + RS + "null" + RS,
          R"({"type":1,"target":"ReceiveInboxEvent","arguments":[{"dynamicType":3}]})" + RS,
          R"({"type":1,"target":"ReceiveInboxEvent","arguments":[{"dynamicId":"ghost","dynamicType":99,"text":"$ echo ghost"}]})" +
              RS,
          R"({"type":1,"target":"Unknown","arguments":[{"dynamicId":"x"}]})" + RS,
          "{}" + RS + R"({"type":6})" + RS,
          std::string(3000, '{') + RS,
          R"({"type":3,"invocationId":"1","result":null})",
      };
      const int frames = uniform(1, 4);
      for (int i = 0; i < frames; ++i) {
        hub_.send_raw(junk[uniform<std::size_t>(0, junk.size() - 1)]);
      }
      break;
    }
    case Fault::RefusedUpgrade:
    case Fault::UnauthorizedUpgrade: {
      if (upgrades_refused_) return;
      upgrades_refused_ = true;
      hub_.refuse_upgrades(f == Fault::RefusedUpgrade ? 503 : 401);
      hub_.drop_all();
      later(std::chrono::milliseconds(uniform(1500, 5000)), [this] {
        hub_.refuse_upgrades(0);
        upgrades_refused_ = false;
      });
      break;
    }
    case Fault::Restart: {
      if (server_down_) return;
      server_down_ = true;
      fake_.server().stop();
      // With the server down no answer arrives any more: what is unanswered now stays so
      // unless the bridge posts it after the restart.
      stops_.push_back(server_stop(sent_, answers(), fake_.answer_posts_cut_by_last_stop()));
      later(std::chrono::milliseconds(uniform(200, 2000)), [this] { restart_server(); });
      break;
    }
    case Fault::Rest500: {
      static const std::vector<std::string> paths = {
          "/api/comment",        "/api/comment/*",       "/api/comment/MarkAsRead",
          "/api/Files/*",        "/api/User/OnlineOpen", "/api/ApiKeys/TokenExchange",
          "/api/User/MyProfile",
      };
      const std::string& path = paths[uniform<std::size_t>(0, paths.size() - 1)];
      fake_.script(path,
                   test::HttpReply::json(500, R"({"status":500,"statusTexts":["Sunucu hatası"]})"),
                   uniform(1, 3));
      break;
    }
    case Fault::SlowReply: {
      static const std::vector<std::string> paths = {"/api/comment", "/api/comment/*",
                                                     "/api/Files/*", "/api/ApiKeys/TokenExchange"};
      const std::string path = paths[uniform<std::size_t>(0, paths.size() - 1)];
      if (slow_paths_[path]) return;
      slow_paths_[path] = true;
      fake_.delay(path, std::chrono::milliseconds(uniform(200, 2500)));
      later(std::chrono::milliseconds(uniform(1000, 4000)), [this, path] {
        fake_.clear_delay(path);
        slow_paths_[path] = false;
      });
      break;
    }
    case Fault::TokenExpiry:
      fake_.expire_tokens();
      break;
    case Fault::CredentialsRewritten: {
      if (signed_out_now()) return;
      std::string content = read_credentials();
      if (chance(0.5)) {
        // Another sign-in elsewhere stored a fresh token.
        json doc = json::parse(content, nullptr, false);
        if (doc.is_object()) {
          doc["token"] = fake_.issue_token(assistant_.id);
          content = doc.dump(2);
        }
      }
      write_credentials(content);
      break;
    }
    case Fault::CredentialsDeleted: {
      if (signed_out_now()) return;
      const std::string content = read_credentials();
      const std::vector<PostedAnswer> so_far = answers();
      {
        // Messages still being answered are cut off: a signed-out bridge posts nothing.
        std::lock_guard lock(deliveries_m_);
        ++sign_out_epoch_;
        excuse_unanswered(sent_, so_far);
      }
      fs::remove(credentials_);
      later(std::chrono::milliseconds(uniform(1000, 3000)), [this, content] {
        // Until the bridge has ended the connections it had, what they carry reaches a bridge
        // that may already be signed out; they are always ended, since the file stays away.
        if (!hub_.wait_for_no_connection(20s)) ++sign_outs_ignored_;
        write_credentials(content);
        ++sign_out_epoch_;
      });
      break;
    }
  }
  ++faults_[f];
  if (opt_.verbose) {
    std::cout << "soak: " << seconds_since(started_) << " s: " << fault_name(f)
              << " (before message " << sent_.size() << ")" << std::endl;
  }
}

// Blocks the main loop until the server listens again, so no message is pushed meanwhile. A failed
// start is tried again every 100 ms; after 30 s the soak gives up with exit status 3, which
// nothing else here uses.
void Soak::restart_server() {
  // The port may have been taken meanwhile (by a connection of the bridge's to its own port,
  // or by another program); it comes free again when that ends.
  auto deadline = Clock::now() + 30s;
  for (;;) {
    try {
      fake_.server().start();
      server_down_ = false;
      return;
    } catch (const std::exception& e) {
      if (Clock::now() > deadline) {
        std::cerr << "soak: the server cannot listen on its port again: " << e.what() << "\n";
        std::exit(3);
      }
      // Counts failed attempts, not restarts: one restart that waits about a second adds around
      // ten.
      ++port_busy_;
      std::this_thread::sleep_for(100ms);
    }
  }
}

// Takes six samples 250 ms apart and keeps the smallest, since a request in progress only adds
// descriptors: totals of 14, 12 and 13 give 12. A sample that cannot be read is skipped.
FdCensus Soak::quiet_census(const char* when) {
  std::optional<FdCensus> least;
  for (int i = 0; i < 6; ++i) {
    auto c = fd_census(bridge_pid_);
    if (c && (!least || c->total < least->total)) least = std::move(c);
    std::this_thread::sleep_for(250ms);
  }
  if (!least) {
    std::cerr << "soak: could not read the bridge's descriptors " << when << "\n";
    return {};
  }
  return *least;
}

// Polls every 50 ms and gives up at `limit`. It tells only of the moment it looked; the connection
// may end again right after.
bool Soak::wait_connected(std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    if (hub_.open_connections() >= 1 && hub_.handshakes() > 0) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

void Soak::print_log_tail(std::size_t lines) const {
  std::ifstream in(log_);
  std::deque<std::string> tail;
  for (std::string line; std::getline(in, line);) {
    tail.push_back(line);
    // Keeps no more than `lines` lines in memory, however long the log has grown.
    if (tail.size() > lines) tail.pop_front();
  }
  std::cerr << "---- last " << tail.size() << " lines of the bridge's output (" << log_.string()
            << ") ----\n";
  for (const auto& l : tail) std::cerr << l << "\n";
}

int Soak::run() {
  const auto started = Clock::now();
  std::cout << "soak: seed " << opt_.seed << ", " << opt_.messages << " messages, " << opt_.rooms
            << " rooms, fault rate " << opt_.fault_rate << " (replay: --seed " << opt_.seed
            << " --messages " << opt_.messages << ")" << std::endl;

  assistant_ = fake_.add_assistant("asst-soak", "Soak Bot");
  static const int kKinds[] = {3, 2, 3, 6, 8, 15};
  for (std::size_t r = 0; r < opt_.rooms; ++r) {
    const int kind = kKinds[r % std::size(kKinds)];
    rooms_.push_back(
        {(kind == 3 ? "dm-" : "room" + std::to_string(kind) + "-") + std::to_string(r), kind});
  }

  std::string tmpl = (fs::temp_directory_path() / "vrr-soak-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) {
    std::cerr << "soak: mkdtemp failed\n";
    return 2;
  }
  home_ = tmpl;
  fs::create_directories(home_ / ".vontari");
  credentials_ = home_ / ".vontari" / "credentials.json";
  log_ = home_ / "bridge.log";
  write_credentials(json{{"apiKey", assistant_.api_key},
                         {"apiSecret", assistant_.api_secret},
                         {"apiBaseUrl", fake_.base_url()}}
                        .dump(2));

  become_subreaper();
  std::optional<ChildProcess> bridge;
  bridge.emplace(opt_.binary,
                 std::vector<std::string>{"bridge", "--provider", "shell", "--auto-approve"},
                 child_environment(), home_, log_);
  bridge_pid_ = bridge->pid();

  bool ok = true;
  if (!hub_.wait_for_handshakes(1, 30s)) {
    std::cerr << "soak: the bridge never connected\n";
    print_log_tail(60);
    return 1;
  }
  std::this_thread::sleep_for(1s);
  const FdCensus at_start = quiet_census("after start-up");

  // ---- messages and faults ----
  const auto pushing = Clock::now();
  for (std::size_t i = 0; i < opt_.messages; ++i) {
    run_due(false);
    maybe_inject_fault();
    push_message(i);
    std::this_thread::sleep_for(std::chrono::milliseconds(uniform(20, 220)));
    if (!bridge->running()) {
      std::cerr << "soak: the bridge ended during the run\n";
      ok = false;
      break;
    }
  }
  const double push_seconds = seconds_since(pushing);

  // ---- settle: faults lifted, every delivered message answered (or no progress) ----
  const auto settling = Clock::now();
  run_due(true);
  fake_.clear_scripts();
  hub_.refuse_upgrades(0);
  auto last_progress = Clock::now();
  std::size_t last_count = answers().size();
  while (unanswered_delivered(sent_, answers()) > 0 && seconds_since(last_progress) < 25) {
    std::this_thread::sleep_for(100ms);
    std::size_t now = answers().size();
    if (now != last_count) {
      last_count = now;
      last_progress = Clock::now();
    }
  }
  // Late duplicates would come now.
  std::this_thread::sleep_for(2s);
  if (!wait_connected(20s)) {
    std::cerr << "soak: the bridge did not reconnect after the faults ended\n";
    ok = false;
  }
  std::this_thread::sleep_for(1s);
  const FdCensus at_end = quiet_census("at the end");
  const double settle_seconds = seconds_since(settling);

  // ---- stop ----
  const auto stopping = Clock::now();
  std::optional<int> status = bridge->stop(SIGTERM, 20s);
  const double stop_seconds = seconds_since(stopping);
  bool hung = !status;
  std::this_thread::sleep_for(300ms);
  reap_children();
  std::vector<std::string> left = live_children_of(::getpid());
  if (hung) {
    std::cerr << "soak: the bridge did not end within 20 s of SIGTERM\n";
    std::vector<std::string> below = live_descendants_of(bridge_pid_);
    left.insert(left.end(), below.begin(), below.end());
    bridge.reset();  // SIGKILL
  }
  // Anything left is ended now, so that the soak does not leak it either.
  reap_children();

  // ---- verdict ----
  const Verdict v = judge(sent_, answers(), stops_);
  std::size_t cut_posts = 0;
  for (const auto& s : stops_) cut_posts += s.cut_posts;
  std::size_t fault_total = 0;
  std::string fault_list;
  for (const auto& [f, n] : faults_) {
    fault_total += n;
    fault_list +=
        (fault_list.empty() ? "" : ", ") + std::string(fault_name(f)) + " " + std::to_string(n);
  }
  std::map<std::string, std::size_t> per_kind;
  for (const auto& m : sent_) ++per_kind[kind_name(m.kind)];
  std::string kinds;
  for (const auto& [k, n] : per_kind) {
    kinds += (kinds.empty() ? "" : ", ") + k + " " + std::to_string(n);
  }

  std::cout << "soak: messages " << v.messages << " (" << kinds << ") in " << rooms_.size()
            << " rooms\n"
            << "soak: faults injected " << fault_total << " (" << fault_list << "); held back "
            << faults_held_back_ << " while the bridge was away\n"
            << "soak: delivered while connected " << v.delivered << ", not delivered "
            << v.not_delivered << ", cut off by sign-out " << v.excused
            << ", cut off by a server restart " << v.cut_by_restart << " (of " << cut_posts
            << " answer posts it cut)"
            << ", delivered twice by the hub " << v.repeated << "\n"
            << "soak: answered " << v.answered << ", duplicates " << v.duplicates
            << ", lost while connected " << v.lost_while_connected << ", wrong room "
            << v.wrong_room << ", stray " << v.stray << "\n"
            << "soak: descriptors connected and idle: after start-up " << census_text(at_start)
            << ", at the end " << census_text(at_end) << "\n"
            << "soak: after SIGTERM: "
            << (hung
                    ? std::string("did not exit")
                    : "exit status " + std::to_string(WIFEXITED(*status) ? WEXITSTATUS(*status)
                                                                         : 128 + WTERMSIG(*status)))
            << ", processes left " << left.size() << "\n"
            << "soak: time " << seconds_since(started) << " s (messages " << push_seconds
            << " s, settling " << settle_seconds << " s, stopping " << stop_seconds << " s)"
            << std::endl;

  if (port_busy_ > 0) {
    std::cout << "soak: the server's port was taken by someone else " << port_busy_
              << " times on restart (waited for it)\n";
  }
  for (const auto& p : v.problems) std::cerr << "soak: FAULT: " << p << "\n";
  if (!v.clean()) ok = false;
  if (sign_outs_ignored_ > 0) {
    ok = false;
    std::cerr << "soak: FAULT: the bridge kept its hub connection 20 s after its credentials "
                 "were deleted, "
              << sign_outs_ignored_ << " times\n";
  }
  if (at_end.total > at_start.total) {
    ok = false;
    std::cerr << "soak: FAULT: more descriptors at the end than after start-up\n  start:";
    for (const auto& l : at_start.listing) std::cerr << " [" << l << "]";
    std::cerr << "\n  end:";
    for (const auto& l : at_end.listing) std::cerr << " [" << l << "]";
    std::cerr << "\n";
  }
  if (hung || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
    ok = false;
    std::cerr << "soak: FAULT: the bridge did not exit cleanly on SIGTERM\n";
  }
  for (const auto& l : left) std::cerr << "soak: FAULT: process left behind: " << l << "\n";
  if (!left.empty()) ok = false;

  if (!ok) {
    print_log_tail(80);
    std::cerr << "soak: FAILED (seed " << opt_.seed << "); home kept in " << home_.string() << "\n";
  } else if (!opt_.keep) {
    std::error_code ec;
    fs::remove_all(home_, ec);
  } else {
    std::cout << "soak: home kept in " << home_.string() << "\n";
  }
  std::cout << (ok ? "soak: PASSED" : "soak: FAILED") << std::endl;
  return ok ? 0 : 1;
}

// Takes the whole text or nothing: "80x", a text without digits and a number too large all fail
// and leave `out` as it was. errno is cleared first because strtoull sets it on overflow but never
// resets it.
bool parse_number(const char* text, std::uint64_t& out) {
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') return false;
  out = v;
  return true;
}

}  // namespace
}  // namespace vrr::soak

int main(int argc, char** argv) {
  using namespace vrr::soak;
  Options opt;
  std::uint64_t n = 0;
  bool seeded = false;
  // A value here that is no number is ignored, while a bad argument below ends in the usage text.
  if (const char* e = std::getenv("VRR_SOAK_MESSAGES"); e && parse_number(e, n)) opt.messages = n;
  if (const char* e = std::getenv("VRR_SOAK_SEED"); e && parse_number(e, n)) {
    opt.seed = n;
    seeded = true;
  }
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Moves `i` on to the value, so the loop does not read it as an option. The name is compared
    // first in each condition, so a value is taken only for the option that matches.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::cerr << "missing value for " << a << "\n";
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--messages" && parse_number(value(), n)) {
      opt.messages = n;
    } else if (a == "--seed" && parse_number(value(), n)) {
      opt.seed = n;
      seeded = true;
    } else if (a == "--rooms" && parse_number(value(), n) && n > 0) {
      opt.rooms = n;
    } else if (a == "--fault-rate") {
      opt.fault_rate = std::strtod(value(), nullptr);
    } else if (a == "--binary") {
      // Resolved against the soak's own working directory, so the path names the same file
      // wherever it is used later.
      opt.binary = std::filesystem::absolute(value());
    } else if (a == "--keep") {
      opt.keep = true;
    } else if (a == "--verbose") {
      opt.verbose = true;
    } else {
      std::cerr << "usage: test_soak [--messages N] [--seed S] [--rooms N] [--fault-rate P] "
                   "[--binary PATH] [--keep] [--verbose]\n";
      return 2;
    }
  }
  // A separate flag tells a seed of 0 that was asked for from no seed at all. run() prints the
  // seed drawn here.
  if (!seeded) opt.seed = std::random_device{}();
  // A peer that vanished must not kill the soak through a write.
  ::signal(SIGPIPE, SIG_IGN);
  return Soak(opt).run();
}
