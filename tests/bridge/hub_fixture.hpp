#pragma once
// A bridge running against the fake service and its hub, with its own home folder and
// every period shrunk so that reconnects happen within a second or two.

#include "bridge/bridge.hpp"
#include "bridge/bridge_state.hpp"
#include "fakes/fake_hub.hpp"
#include "fakes/fake_vontari_service.hpp"
#include "fakes/test_env.hpp"
#include "hub/framing.hpp"
#include "journal/journal_writer.hpp"
#include "util/env.hpp"
#include "util/runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vrr::bridge {

using namespace std::chrono_literals;

using test::ScopedEnv;

struct SeenEvent {
  vontari::SignalRInboxEvent event;
  std::optional<std::string> extra_text;
};

class HubTest : public ::testing::Test {
 protected:
  HubTest()
      : home_(make_home()),
        home_env_("HOME", home_.string()),
        profile_env_("USERPROFILE", std::nullopt),
        // A reload of the credentials writes the AI tools' MCP entries: keep them in home_.
        claude_dir_env_("CLAUDE_CONFIG_DIR", std::nullopt),
        codex_home_env_("CODEX_HOME", std::nullopt),
        antigravity_dir_env_("ANTIGRAVITY_APP_DATA_DIR", std::nullopt),
        device_env_("VONTARI_DEVICE_ID", "dev-test-1"),
        hub_(fake_, 100ms),
        // What the bridge reloads after it (or anyone) rewrites credentials.json.
        api_url_env_("VONTARI_API_URL", fake_.base_url()) {
    assistant_ = fake_.add_assistant("a", "Helper Bot");
  }
  ~HubTest() override {
    sign_out_and_wait();
    runtime_.shutdown();
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  // Signs the bridge out so that its hub connection has ended before the runtime goes:
  // destroying a live WebSocket stream while the runtime's services are torn down is not safe.
  void sign_out_and_wait() {
    if (!shared_) return;
    auto forget = [](std::shared_ptr<AsyncShared<AppConfig>> shared) -> Task<void> {
      auto cfg = co_await shared->lock();
      cfg->token.reset();
      cfg->api_key.reset();
      cfg->api_secret.reset();
    };
    runtime_.block_on(forget(shared_));
    hub_.wait_for_no_connection(2s);
    std::this_thread::sleep_for(20ms);
  }

  static std::filesystem::path make_home() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vrr-hub-XXXXXX").string();
    return std::filesystem::path(::mkdtemp(tmpl.data()));
  }

  AppConfig config() const {
    AppConfig c;
    c.api_url = fake_.base_url() + "/";
    c.api_key = assistant_.api_key;
    c.api_secret = assistant_.api_secret;
    return c;
  }

  static BridgeSettings fast() {
    BridgeSettings s;
    s.credentials_poll = 100ms;
    s.reconnect_pause = 300ms;
    s.connect_limit = 2s;
    s.config_period = 50ms;
    s.ping_period = 200ms;
    s.heartbeat_period = 300ms;
    s.dead_after = 1s;
    s.close_limit = 500ms;
    s.post_retry_waits = {50ms, 50ms, 50ms};
    return s;
  }

  // Starts the bridge's run loop on the test runtime.
  void start(AppConfig cfg, BridgeSettings s = fast()) {
    shared_ = std::make_shared<AsyncShared<AppConfig>>(cfg);
    running_ = std::make_shared<AsyncShared<bool>>(true);
    BridgeDeps deps{.config = shared_,
                    .client = vontari::VontariClient(cfg),
                    .settings = std::move(s),
                    .running_flag = running_,
                    .invocation_observer =
                        [this](const auto& e, const auto& x) {
                          std::lock_guard lock(m_);
                          events_.push_back({e, x});
                        },
                    .mcp_resync = mcp_,
                    .journal = journal_,
                    .event_executor = event_executor_};
    // Every answered message's live record goes to whatever the test listens with.
    deps.event_sender = [this](const TaskEventPayload& p) {
      std::lock_guard lock(m_);
      if (live_sink_) live_sink_(p);
    };
    if (pinned_) {
      deps.pinned_provider = pinned_->first;
      deps.pinned_model = pinned_->second;
    }
    bridge_.emplace(std::move(deps));
    boost::asio::co_spawn(runtime_.executor(), bridge_->run(), boost::asio::detached);
  }

  // Hands every live record to `sink` until the returned guard goes.
  struct LiveGuard {
    HubTest* test;
    explicit LiveGuard(HubTest* t) : test(t) {}
    LiveGuard(const LiveGuard&) = delete;
    ~LiveGuard() {
      std::lock_guard lock(test->m_);
      test->live_sink_ = nullptr;
    }
  };
  [[nodiscard]] LiveGuard listen_live(std::function<void(const TaskEventPayload&)> sink) {
    std::lock_guard lock(m_);
    live_sink_ = std::move(sink);
    return LiveGuard{this};
  }

  std::vector<SeenEvent> events() const {
    std::lock_guard lock(m_);
    return events_;
  }
  bool wait_for_events(std::size_t n, std::chrono::milliseconds timeout) const {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (events().size() >= n) return true;
      std::this_thread::sleep_for(10ms);
    }
    return events().size() >= n;
  }
  template <class F>
  static bool eventually(F f, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      if (f()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return f();
  }

  AppConfig shared_config() { return runtime_.block_on(shared_->get()); }
  bool running_flag() { return runtime_.block_on(running_->get()); }

  std::filesystem::path home_;
  ScopedEnv home_env_;
  ScopedEnv profile_env_;
  ScopedEnv claude_dir_env_;
  ScopedEnv codex_home_env_;
  ScopedEnv antigravity_dir_env_;
  ScopedEnv device_env_;
  test::FakeVontariService fake_;
  test::FakeHub hub_;
  ScopedEnv api_url_env_;
  test::FakeAccount assistant_;
  Runtime runtime_{2};
  std::shared_ptr<AsyncShared<AppConfig>> shared_;
  std::shared_ptr<AsyncShared<bool>> running_;
  std::optional<SignalRBridge> bridge_;
  McpResync mcp_;
  // Engine and model as `bridge --provider/--model` gives them.
  std::optional<std::pair<std::optional<std::string>, std::optional<std::string>>> pinned_;
  std::shared_ptr<journal::JournalWriter> journal_;
  // Where the bridge starts each event's work (the runtime when none).
  std::optional<boost::asio::any_io_executor> event_executor_;
  // Told of the live record of every answered message.
  std::function<void(const TaskEventPayload&)> live_sink_;
  mutable std::mutex m_;
  std::vector<SeenEvent> events_;
};

}  // namespace vrr::bridge
