/*
 * Plays the server end of the `/inboxhub` WebSocket for tests, recording what clients do and
 * sending them messages on request. Server callbacks, the ping thread and the test's own calls
 * meet in one State, guarded by its mutex. A client passes the token check in `accept`, is listed
 * in `on_open`, and counts as ready once `on_text` has answered its handshake. Callbacks notify
 * the condition variable after changing what they record, which is what the wait functions rely
 * on. The service passed in must outlive the hub, since State keeps a plain pointer to it.
 */
#include "fakes/fake_hub.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace vrr::test {

namespace {
// Ends each JSON record the hub sends, so a client can split records that arrive together.
const std::string RS(1, '\x1e');
}

// Owned through a shared_ptr while the server's handlers hold only weak ones, so a callback that
// comes after the hub is gone finds nothing and returns.
struct FakeHub::State {
  FakeVontariService* service = nullptr;
  mutable std::mutex m;
  // Shared by the ping thread and all waiting tests, hence notify_all throughout: notify_one could
  // wake a waiter that has no interest in the change.
  mutable std::condition_variable cv;
  std::chrono::milliseconds ping_interval;
  std::string handshake_answer = "{}";
  unsigned refuse_status = 0;
  std::size_t attempts = 0;
  std::size_t accepted = 0;
  std::size_t handshakes = 0;
  std::vector<std::string> frames;
  std::vector<std::string> tokens;
  std::vector<std::optional<std::uint16_t>> close_codes;
  // Open sessions and whether their handshake was answered.
  std::vector<std::pair<std::shared_ptr<WebSocketSession>, bool>> sessions;
  bool stopping = false;
  std::thread pinger;

  // Returns copies of the pointers so that callers can send or close without holding the mutex,
  // which `on_close` also takes. The copies keep the sessions alive even if they are removed from
  // the list meanwhile.
  std::vector<std::shared_ptr<WebSocketSession>> open_sessions() {
    std::lock_guard lock(m);
    std::vector<std::shared_ptr<WebSocketSession>> out;
    for (auto& [s, hs] : sessions) {
      if (s->is_open()) out.push_back(s);
    }
    return out;
  }

  void ping_loop() {
    std::unique_lock lock(m);
    // The next ping time is kept across wake-ups. With a 100 ms interval, a frame arriving at 40
    // ms wakes the thread, which then waits for the remaining 60 ms, so busy traffic cannot
    // postpone pings.
    auto next = std::chrono::steady_clock::now() + ping_interval;
    while (!stopping) {
      // An interval of zero or less pauses pings: the thread sleeps until notified and starts a
      // fresh interval from that moment.
      if (ping_interval.count() <= 0) {
        cv.wait(lock);
        next = std::chrono::steady_clock::now() + ping_interval;
        continue;
      }
      if (cv.wait_until(lock, next) == std::cv_status::timeout) {
        next = std::chrono::steady_clock::now() + ping_interval;
        for (auto& [s, hs] : sessions) {
          // Sessions whose handshake is unanswered are skipped, so a ping never precedes the
          // handshake answer.
          if (hs && s->is_open()) s->send_text(R"({"type":6})" + RS);
        }
      }
    }
  }
};

FakeHub::FakeHub(FakeVontariService& service, std::chrono::milliseconds ping_interval)
    : state_(std::make_shared<State>()) {
  state_->service = &service;
  state_->ping_interval = ping_interval;
  std::weak_ptr<State> weak = state_;
  WebSocketHandlers h;
  h.accept = [weak](const RecordedRequest& req) -> std::optional<HttpReply> {
    auto st = weak.lock();
    if (!st) return HttpReply::text(503, "gone");
    std::lock_guard lock(st->m);
    // Counted before any check, so refused upgrades are included in upgrade_attempts().
    ++st->attempts;
    st->cv.notify_all();
    // A forced refusal comes before the token check, so it applies to valid tokens too. Returning
    // nullopt at the end lets the upgrade go ahead.
    if (st->refuse_status) return HttpReply::text(st->refuse_status, "refused");
    auto token = req.query_param("access_token");
    if (!token || !st->service->user_for_token(*token)) {
      return HttpReply::text(401, "Unauthorized");
    }
    st->tokens.push_back(*token);
    return std::nullopt;
  };
  h.on_open = [weak](const std::shared_ptr<WebSocketSession>& s) {
    auto st = weak.lock();
    if (!st) return;
    std::lock_guard lock(st->m);
    ++st->accepted;
    st->sessions.emplace_back(s, false);
    st->cv.notify_all();
  };
  h.on_text = [weak](const std::shared_ptr<WebSocketSession>& s, const std::string& text) {
    auto st = weak.lock();
    if (!st) return;
    std::lock_guard lock(st->m);
    st->frames.push_back(text);
    for (auto& [sess, hs] : st->sessions) {
      // Only the first matching text of a session counts as its handshake; later ones are merely
      // recorded. The flag and the answer are handled under the mutex, which keeps the ping thread
      // from slipping in between them.
      if (sess == s && !hs && text.find("\"protocol\"") != std::string::npos) {
        hs = true;
        ++st->handshakes;
        s->send_text(st->handshake_answer + RS);
      }
    }
    st->cv.notify_all();
  };
  h.on_close = [weak](const std::shared_ptr<WebSocketSession>& s) {
    auto st = weak.lock();
    if (!st) return;
    std::lock_guard lock(st->m);
    std::erase_if(st->sessions, [&](const auto& p) { return p.first == s; });
    st->close_codes.push_back(s->client_close_code());
    st->cv.notify_all();
  };
  service.server().on_websocket("/inboxhub", std::move(h));
  // Started last, when the state is filled in. The raw pointer is enough because the destructor
  // joins the thread before releasing the state.
  state_->pinger = std::thread([st = state_.get()] { st->ping_loop(); });
}

// The order matters: the flag is set under the mutex so the ping thread cannot miss it, and the
// join happens after unlocking, because that thread needs the mutex to leave its wait. Sessions
// are aborted once no more pings can be sent.
FakeHub::~FakeHub() {
  {
    std::lock_guard lock(state_->m);
    state_->stopping = true;
    state_->cv.notify_all();
  }
  state_->pinger.join();
  for (auto& s : state_->open_sessions()) s->abort();
}

// Waking the thread lets a paused one start at once. If pings were already running, the one
// pending keeps its time and the new interval applies after it.
void FakeHub::set_ping_interval(std::chrono::milliseconds interval) {
  std::lock_guard lock(state_->m);
  state_->ping_interval = interval;
  state_->cv.notify_all();
}

void FakeHub::set_handshake_answer(std::string answer) {
  std::lock_guard lock(state_->m);
  state_->handshake_answer = std::move(answer);
}

// Stays in force until called again with 0; sessions already open are not touched.
void FakeHub::refuse_upgrades(unsigned status) {
  std::lock_guard lock(state_->m);
  state_->refuse_status = status;
}

std::size_t FakeHub::upgrade_attempts() const {
  std::lock_guard lock(state_->m);
  return state_->attempts;
}
// A running total that does not fall when clients leave; open_connections() gives the present
// number.
std::size_t FakeHub::connections() const {
  std::lock_guard lock(state_->m);
  return state_->accepted;
}
std::size_t FakeHub::open_connections() const {
  std::lock_guard lock(state_->m);
  std::size_t n = 0;
  for (auto& [s, hs] : state_->sessions) n += s->is_open() ? 1 : 0;
  return n;
}
std::size_t FakeHub::handshakes() const {
  std::lock_guard lock(state_->m);
  return state_->handshakes;
}

// The count runs from the hub's creation, so to wait for a reconnect after one connection, pass 2.
// It returns at once if the total is already reached.
bool FakeHub::wait_for_connections(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->m);
  return state_->cv.wait_for(lock, timeout, [&] { return state_->accepted >= count; });
}
bool FakeHub::wait_for_handshakes(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->m);
  return state_->cv.wait_for(lock, timeout, [&] { return state_->handshakes >= count; });
}
// Polls because open_connections() takes the mutex itself. The check after the loop gives a
// current answer even with a timeout of zero.
bool FakeHub::wait_for_no_connection(std::chrono::milliseconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (open_connections() == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return open_connections() == 0;
}

std::vector<std::string> FakeHub::frames() const {
  std::lock_guard lock(state_->m);
  return state_->frames;
}
// Frames received before the call are searched too. `pred` runs with the mutex held, so it must
// not call back into the hub, which would deadlock.
bool FakeHub::wait_for_frame(const std::function<bool(const std::string&)>& pred,
                             std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->m);
  return state_->cv.wait_for(lock, timeout, [&] {
    for (auto& f : state_->frames) {
      if (pred(f)) return true;
    }
    return false;
  });
}
std::vector<std::optional<std::uint16_t>> FakeHub::close_codes() const {
  std::lock_guard lock(state_->m);
  return state_->close_codes;
}
std::vector<std::string> FakeHub::tokens() const {
  std::lock_guard lock(state_->m);
  return state_->tokens;
}

void FakeHub::push_invocation(const std::string& target, const nlohmann::json& arguments) {
  nlohmann::json record = {{"type", 1}, {"target", target}, {"arguments", arguments}};
  send_raw(record.dump() + RS);
}
// Unlike push_invocation, this skips sessions still waiting for their handshake answer. Each ready
// session gets its own copy of `written`; the returned count tells the test how many that is, with
// 0 meaning nothing was sent.
std::size_t FakeHub::push_invocation_tracked(const std::string& target,
                                             const nlohmann::json& arguments,
                                             std::function<void(bool)> written) {
  nlohmann::json record = {{"type", 1}, {"target", target}, {"arguments", arguments}};
  const std::string text = record.dump() + RS;
  std::vector<std::shared_ptr<WebSocketSession>> ready;
  {
    std::lock_guard lock(state_->m);
    for (auto& [s, hs] : state_->sessions) {
      if (hs && s->is_open()) ready.push_back(s);
    }
  }
  for (auto& s : ready) s->send_text_then(text, written);
  return ready.size();
}

void FakeHub::send_raw(const std::string& text) {
  for (auto& s : state_->open_sessions()) s->send_text(text);
}
// Only sends the message; the hub leaves the sockets open, so any disconnect that follows is the
// client's doing.
void FakeHub::force_disconnect() {
  send_raw(R"({"type":1,"target":"ForceDisconnect","arguments":[]})" + RS);
}
void FakeHub::close_all() {
  for (auto& s : state_->open_sessions()) s->close();
}
void FakeHub::drop_all() {
  for (auto& s : state_->open_sessions()) s->abort();
}

}  // namespace vrr::test
