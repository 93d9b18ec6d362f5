// The `ui` command in-process: dashboard and bridge side by side against the fake service and
// its hub. Signing in through the API makes the bridge connect, signing out makes it leave,
// pausing stops answers, each answered message reaches every open event stream once, and a
// stop request takes the bridge offline before the command returns.

#include "fakes/dashboard_stand_ins.hpp"
#include "fakes/eventually.hpp"
#include "fakes/fake_hub.hpp"
#include "fakes/fake_vontari_service.hpp"
#include "fakes/http_probe.hpp"
#include "fakes/test_env.hpp"
#include "main/ui_command.hpp"
#include "util/runtime.hpp"
#include "web/access.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <future>

namespace vrr::app {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::eventually;
using web::probe::Probe;

// Counts without overlap, going on behind each hit. The text searched for must not be empty, or
// the search would stay in place for ever.
std::size_t count_of(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
  return n;
}

// A member left empty would fail only when the page first asks for it.
TEST(UiServices, TheProgramWiresEveryMember) {
  const web::DashboardServices s = wired_dashboard_services();
  const std::vector<std::pair<const char*, bool>> members = {
      {"configure_all_mcp", bool(s.configure_all_mcp)},
      {"install_ai_cli", bool(s.install_ai_cli)},
      {"install_guides_json", bool(s.install_guides_json)},
      {"service_is_installed", bool(s.service_is_installed)},
      {"service_install", bool(s.service_install)},
      {"service_uninstall", bool(s.service_uninstall)},
      {"schedule_self_restart", bool(s.schedule_self_restart)},
      {"reveal_executable", bool(s.reveal_executable)},
      {"check_permissions", bool(s.check_permissions)},
      {"ensure_safe_process_cwd", bool(s.ensure_safe_process_cwd)},
      {"check_for_update", bool(s.check_for_update)},
      {"update_in_place", bool(s.update_in_place)},
      {"history", bool(s.history)},
  };
  for (const auto& [name, set] : members) EXPECT_TRUE(set) << name;
  EXPECT_TRUE(s.install_guides_json(Lang::En).contains("claude-code"));
  Runtime rt(1);
  auto history = rt.block_on(s.history({}));
  ASSERT_TRUE(history);
  EXPECT_TRUE(history->empty());
}

class UiBridge : public ::testing::Test {
 protected:
  UiBridge()
      : home_env_("HOME", home_.str()),
        profile_env_("USERPROFILE", std::nullopt),
        device_env_("VONTARI_DEVICE_ID", "dev-ui-test"),
        lang_env_("VONTARI_LANG", "en"),
        shell_env_("AUTO_APPROVE_SHELL", "1"),
        hub_(fake_, 100ms),
        url_env_("VONTARI_API_URL", fake_.base_url()) {
    assistant_ = fake_.add_assistant("asst-ui", "Panel Bot");
  }
  // The command has to end while the runtime still runs, because its coroutine needs the runtime
  // to finish. A test that has already stopped it loses nothing, since stop_ui() then returns at
  // once.
  ~UiBridge() override {
    (void)stop_ui();
    runtime_.shutdown();
  }

  static bridge::BridgeSettings fast() {
    bridge::BridgeSettings s;
    s.credentials_poll = 100ms;
    s.reconnect_pause = 300ms;
    s.connect_limit = 2s;
    s.config_period = 50ms;
    s.ping_period = 200ms;
    s.heartbeat_period = 300ms;
    s.dead_after = 2s;
    s.close_limit = 500ms;
    return s;
  }

  // Without signed_in the key and secret stay unset, and the bridge has nothing to connect with
  // until a test signs in through the API.
  AppConfig config(bool signed_in) const {
    AppConfig c;
    c.api_url = fake_.base_url();
    c.provider = "shell";
    c.auto_approve_shell = true;
    c.sync_mcp = false;
    if (signed_in) {
      c.api_key = assistant_.api_key;
      c.api_secret = assistant_.api_secret;
    }
    return c;
  }

  void start_ui(AppConfig c, std::uint16_t port = 0, bool no_open = true) {
    UiEnvironment env;
    env.services = test::stand_in_dashboard_services();
    env.open_browser = [this](const std::string& target) {
      std::lock_guard lock(m_);
      opened_.push_back(target);
    };
    env.stop = stop_;
    env.bridge_settings = fast();
    env.server_options.ping_period = 250ms;
    env.on_ready = [this](std::shared_ptr<web::WebUiServer> s, bridge::SignalRBridge) {
      std::lock_guard lock(m_);
      server_ = s;
    };
    UiOptions options;
    options.port = port;
    options.no_open = no_open;
    result_ =
        boost::asio::co_spawn(runtime_.executor(), run_ui(std::move(c), options, std::move(env)),
                              boost::asio::use_future);
    if (no_open || port == 0) {
      ASSERT_TRUE(eventually([this] { return server() != nullptr; }, 10s));
      port_ = server()->port;
      token_ = server()->token();
    }
  }

  // Returns a copy made under the lock, so the caller can use the server without holding m_.
  std::shared_ptr<web::WebUiServer> server() {
    std::lock_guard lock(m_);
    return server_;
  }

  // Asks the command to stop and waits for its result. get() leaves the future invalid, so a
  // second call, such as the one from the destructor, returns success straight away. After a
  // timeout the future stays valid and the next call waits again.
  Status stop_ui() {
    if (!result_.valid()) return Status{};
    stop_->cancel();
    // Turns a command that hangs into a test failure with a message instead of blocking the run
    // for good.
    if (result_.wait_for(30s) != std::future_status::ready) return Error("ui did not stop");
    return result_.get();
  }

  json call(std::string_view method, std::string_view target, std::string_view body = {}) {
    auto raw =
        web::probe::send_request(port_, web::probe::request(method, target, port_, token_, body));
    // A body that is not JSON becomes a discarded value, and the status line is not looked at, so
    // tests judge by the fields.
    return json::parse(web::probe::parse_reply(raw).body, nullptr, false);
  }

  // Returns once the reply's header block has arrived; what was read stays available through
  // received(). The check is an EXPECT because ASSERT cannot be used in a function that returns a
  // value.
  std::unique_ptr<Probe> open_stream() {
    auto p = std::make_unique<Probe>(port_);
    p->send(web::probe::request("GET", "/api/events", port_, token_));
    EXPECT_TRUE(p->read_until_contains("\r\n\r\n", 5s));
    return p;
  }

  // All messages go to the same room from the same sender, so each test message needs its own id.
  // answered() looks in that same room.
  void push_dm(const std::string& id, const std::string& text) {
    hub_.push_invocation("ReceiveInboxEvent", json::array({{{"dynamicId", "dm-1"},
                                                            {"dynamicType", 3},
                                                            {"commentId", id},
                                                            {"createdBy", "user-9"},
                                                            {"text", text}}}));
  }

  // Polls the fake service for a comment that contains the text. The prompts have the form "$ echo
  // X", so an answer is recognised by X.
  bool answered(const std::string& text, std::chrono::milliseconds timeout) {
    return eventually(
        [&] {
          for (const auto& c : fake_.comments_in("dm-1")) {
            if (c.detail.find(text) != std::string::npos) return true;
          }
          return false;
        },
        timeout);
  }

  test::TempDir home_;
  test::ScopedEnv home_env_;
  test::ScopedEnv profile_env_;
  test::ScopedEnv device_env_;
  test::ScopedEnv lang_env_;
  test::ScopedEnv shell_env_;
  // Stands before hub_ and url_env_, whose initialisers use it, and before runtime_, so that it
  // outlives the runtime.
  test::FakeVontariService fake_;
  test::FakeHub hub_;
  test::ScopedEnv url_env_;
  test::FakeAccount assistant_;
  Runtime runtime_{2};
  std::shared_ptr<CancelSignal> stop_ = std::make_shared<CancelSignal>();
  std::future<Status> result_;
  // Guards server_ and opened_, which the command's callbacks write. port_ and token_ belong to
  // the test's thread.
  std::mutex m_;
  std::shared_ptr<web::WebUiServer> server_;
  std::vector<std::string> opened_;
  std::uint16_t port_ = 0;
  std::string token_;
};

TEST_F(UiBridge, SignInConnectsAnswersReachEveryStreamOnceAndSignOutLeaves) {
  start_ui(config(false));
  auto first = open_stream();
  auto second = open_stream();
  EXPECT_EQ(first->received().rfind(
                "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
                "Connection: keep-alive\r\n\r\n",
                0),
            0u);

  // Nobody is signed in: the bridge waits.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(hub_.connections(), 0u);

  auto signed_in = call("POST", "/api/credentials",
                        json{{"api_key", assistant_.api_key},
                             {"api_secret", assistant_.api_secret},
                             {"api_url", fake_.base_url()}}
                            .dump());
  EXPECT_EQ(signed_in["success"], true) << signed_in.dump();
  ASSERT_TRUE(hub_.wait_for_handshakes(1, 10s));

  push_dm("c-1", "$ echo streamed-answer");
  ASSERT_TRUE(answered("streamed-answer", 10s));

  for (auto* stream : {first.get(), second.get()}) {
    ASSERT_TRUE(stream->read_until(
        [](const std::string& s) {
          return s.find("\n\n", s.find("data: ")) != std::string::npos &&
                 s.find("data: ") != std::string::npos;
        },
        5s));
  }
  // Long enough for a duplicate to show up, and for a ping or two.
  std::this_thread::sleep_for(600ms);
  for (auto* stream : {first.get(), second.get()}) {
    stream->read_until([](const std::string&) { return false; }, 50ms);
    const std::string& text = stream->received();
    EXPECT_EQ(count_of(text, "data: "), 1u) << text;
    auto start = text.find("data: ") + 6;
    std::string line = text.substr(start, text.find("\n\n", start) - start);
    auto record = nlohmann::ordered_json::parse(line);
    std::vector<std::string> keys;
    for (auto& [k, v] : record.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"room_title", "sender_name", "prompt", "response",
                                              "timestamp", "key", "engine", "duration_ms"}));
    EXPECT_NE(record["prompt"].get<std::string>().find("echo streamed-answer"), std::string::npos);
    EXPECT_NE(record["response"].get<std::string>().find("streamed-answer"), std::string::npos);
    EXPECT_GE(count_of(text, ": ping\n\n"), 1u);
  }

  // A stream opened afterwards does not get that record.
  auto late = open_stream();
  late->read_until([](const std::string&) { return false; }, 400ms);
  EXPECT_EQ(count_of(late->received(), "data: "), 0u);

  auto out = call("POST", "/api/credentials/logout");
  EXPECT_EQ(out["success"], true);
  EXPECT_TRUE(hub_.wait_for_no_connection(5s));
  // The bridge says it is offline after it has left the hub.
  EXPECT_TRUE(eventually([&] { return fake_.online_state("asst-ui") == false; }, 5s));

  EXPECT_TRUE(stop_ui());
}

TEST_F(UiBridge, PauseStopsAnswersAndResumeBringsThemBack) {
  start_ui(config(true));
  ASSERT_TRUE(hub_.wait_for_handshakes(1, 10s));

  EXPECT_EQ(call("POST", "/api/bridge/toggle", R"({"running":false})")["success"], true);
  EXPECT_EQ(call("GET", "/api/status")["is_running"], false);
  push_dm("c-paused", "$ echo paused-answer");
  // Nothing signals that a message was ignored, so this waits out the full 1.5 s.
  EXPECT_FALSE(answered("paused-answer", 1500ms));
  // Still connected while paused.
  EXPECT_EQ(hub_.open_connections(), 1u);

  EXPECT_EQ(call("POST", "/api/bridge/toggle", R"({"running":true})")["success"], true);
  push_dm("c-resumed", "$ echo resumed-answer");
  EXPECT_TRUE(answered("resumed-answer", 10s));
  // The later message has been answered by now, so a short look is enough: what arrived during the
  // pause is dropped and not kept for later.
  EXPECT_FALSE(answered("paused-answer", 10ms));
}

TEST_F(UiBridge, AStopRequestTakesTheBridgeOfflineBeforeTheCommandReturns) {
  start_ui(config(true));
  ASSERT_TRUE(hub_.wait_for_handshakes(1, 10s));
  // Presence must be online first, or the offline check at the end could pass without the bridge
  // having reported anything.
  ASSERT_TRUE(eventually([&] { return fake_.online_state("asst-ui") == true; }, 5s));

  auto started = std::chrono::steady_clock::now();
  Status stopped = stop_ui();
  EXPECT_TRUE(stopped) << stopped.error().report();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  // The hub saw a close, not a dropped line, and presence went offline.
  EXPECT_EQ(hub_.open_connections(), 0u);
  // Checked at once and not polled, because the offline report has to be done by the time the
  // command returns.
  EXPECT_EQ(fake_.online_state("asst-ui"), false);
  // The listener closes.
  EXPECT_TRUE(eventually([&] { return !Probe(port_).connected(); }, 2s));
}

TEST_F(UiBridge, AnIdleStreamIsPinged) {
  start_ui(config(false));
  auto stream = open_stream();
  // Pings every 250 ms here (15 s in the program): three within a second.
  EXPECT_TRUE(
      stream->read_until([](const std::string& s) { return count_of(s, ": ping\n\n") >= 3; }, 3s));
  // A ping line starts with a colon, which event streams treat as a comment, so it does not count
  // as a record.
  EXPECT_EQ(count_of(stream->received(), "data: "), 0u);
}

TEST_F(UiBridge, APortInUseOpensTheRunningDashboardWithItsToken) {
  start_ui(config(false));
  const auto first_port = port_;
  const auto token = token_;

  // The second instance on the same port: message, browser on the running one, success.
  UiEnvironment env;
  std::vector<std::string> opened;
  env.open_browser = [&](const std::string& t) { opened.push_back(t); };
  env.services = test::stand_in_dashboard_services();
  env.stop = std::make_shared<CancelSignal>();
  UiOptions options;
  options.port = first_port;
  Status second = runtime_.block_on(run_ui(config(false), options, std::move(env)));
  EXPECT_TRUE(second) << second.error().report();
  ASSERT_EQ(opened.size(), 1u);
  // The browser gets a private local file, never the token itself.
  EXPECT_EQ(opened[0].find(token), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(opened[0].c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  std::ifstream in(opened[0]);
  std::string page((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(page.find("http://127.0.0.1:" + std::to_string(first_port) + "/#token=" + token),
            std::string::npos);

  // With --no-open the same situation is an error.
  UiEnvironment env2;
  env2.services = test::stand_in_dashboard_services();
  env2.stop = std::make_shared<CancelSignal>();
  options.no_open = true;
  Status refused = runtime_.block_on(run_ui(config(false), options, std::move(env2)));
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().report().find("in use"), std::string::npos) << refused.error().report();
}

TEST_F(UiBridge, APortHeldByAnotherProgramNeverGetsTheToken) {
  // The token file exists, as after any earlier start; the port's holder is not the dashboard.
  ASSERT_TRUE(web::load_or_create_dashboard_token());
  const std::vector<std::string> holders = {
      // One that claims success, one that says nothing.
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 16\r\n"
      "Connection: close\r\n\r\n{\"success\":true}",
      ""};
  for (const auto& reply : holders) {
    SCOPED_TRACE(reply);
    web::probe::CannedServer holder(reply);
    UiEnvironment env;
    std::vector<std::string> opened;
    env.open_browser = [&](const std::string& t) { opened.push_back(t); };
    env.services = test::stand_in_dashboard_services();
    env.stop = std::make_shared<CancelSignal>();
    UiOptions options;
    options.port = holder.port();
    testing::internal::CaptureStdout();
    Status second = runtime_.block_on(run_ui(config(false), options, std::move(env)));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(second) << second.error().report();
    EXPECT_EQ(opened,
              std::vector<std::string>{"http://127.0.0.1:" + std::to_string(holder.port())});
    EXPECT_NE(out.find("is held by another program"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(web::dashboard_open_file()));
  }
}

TEST_F(UiBridge, TheBrowserOpensSignedInUnlessNoOpen) {
  // Port 0 makes start_ui() wait for the server even though the browser is allowed.
  start_ui(config(false), 0, false);
  ASSERT_TRUE(eventually([this] { return server() != nullptr; }, 10s));
  // The browser call is awaited separately, as it need not have happened by the time the server is
  // ready.
  ASSERT_TRUE(eventually(
      [this] {
        std::lock_guard lock(m_);
        return !opened_.empty();
      },
      5s));
  // The command is still running, so the list is read under the lock, which is released before the
  // destructor stops the command.
  std::lock_guard lock(m_);
  EXPECT_EQ(opened_[0], web::dashboard_open_file().string());
}

}  // namespace
}  // namespace vrr::app
