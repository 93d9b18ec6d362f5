#include "hub_fixture.hpp"

namespace vrr::bridge {
namespace {

using hub::handshake_frame;
using hub::kRecordSeparator;
using hub::ping_frame;
using hub::typing_frame;

const std::string RS(1, kRecordSeparator);

bool is_ping(const std::string& f) {
  return f == ping_frame();
}

TEST_F(HubTest, ConnectsHandshakesPingsAndHandsOverInboxEvents) {
  start(config());
  ASSERT_TRUE(hub_.wait_for_handshakes(1, 3s));
  EXPECT_EQ(hub_.frames().front(), handshake_frame());
  EXPECT_TRUE(hub_.wait_for_frame(is_ping, 2s));
  // The token the upgrade carried is one the service issued, and the identity was stored.
  ASSERT_EQ(hub_.tokens().size(), 1u);
  EXPECT_TRUE(fake_.user_for_token(hub_.tokens()[0]));
  EXPECT_TRUE(eventually([&] { return shared_config().user_id == "a"; }, 2s));

  // A text of several records; only inbox targets with an event argument go on.
  hub_.send_raw(
      R"({"type":6})" + RS +
      R"({"type":1,"target":"ReceiveInboxEvent","arguments":["someone",{"dynamicId":"r1","text":"hi"}]})" +
      RS + R"({"type":1,"target":"Typing","arguments":[{"dynamicId":"r2"}]})" + RS +
      R"({"type":1,"target":"ReceiveMessage","arguments":[{"title":"no event"}]})" + RS +
      R"({"type":1,"target":"ReceiveComment","arguments":[{"commentId":"c3","dynamicType":3}]})");
  ASSERT_TRUE(wait_for_events(2, 2s));
  std::this_thread::sleep_for(100ms);
  auto seen = events();
  ASSERT_EQ(seen.size(), 2u);
  std::sort(seen.begin(), seen.end(), [](const auto& x, const auto& y) {
    return x.event.dynamic_id.value_or("") > y.event.dynamic_id.value_or("");
  });
  EXPECT_EQ(seen[0].event.dynamic_id, "r1");
  EXPECT_EQ(seen[0].extra_text, "someone");
  EXPECT_EQ(seen[1].event.comment_id, "c3");
  EXPECT_FALSE(seen[1].extra_text);

  // Presence and heartbeats reach the service.
  EXPECT_TRUE(eventually(
      [&] { return !fake_.server().requests_to("/api/Assistant/Heartbeat").empty(); }, 2s));
  EXPECT_EQ(fake_.online_state("a"), true);

  // Typing goes out through the connection's queue.
  runtime_.block_on(bridge_->state().send_typing("room-9", "a", "Helper Bot"));
  EXPECT_TRUE(hub_.wait_for_frame(
      [](const std::string& f) { return f == typing_frame("room-9", "a", "Helper Bot"); }, 2s));
  EXPECT_EQ(hub_.connections(), 1u);
}

TEST_F(HubTest, TypingWhileDisconnectedIsDropped) {
  AppConfig cfg = config();
  SignalRBridge bridge(BridgeDeps{.config = std::make_shared<AsyncShared<AppConfig>>(cfg),
                                  .client = vontari::VontariClient(cfg)});
  runtime_.block_on(bridge.state().send_typing("room", "a", "b"));
  EXPECT_FALSE(runtime_.block_on(bridge.state().outgoing_sender->get()));
}

TEST_F(HubTest, GarbageAndNonJsonFramesAreSkippedWithoutReconnecting) {
  start(config());
  ASSERT_TRUE(hub_.wait_for_handshakes(1, 3s));
  hub_.send_raw("garbage" + RS + "{not json" + RS + R"({"type":"x"})" + RS + "[]");
  hub_.push_invocation("ReceiveInboxEvent", {{{"dynamicId", "r5"}, {"text", "after"}}});
  ASSERT_TRUE(wait_for_events(1, 2s));
  EXPECT_EQ(events()[0].event.dynamic_id, "r5");
  EXPECT_EQ(hub_.connections(), 1u);
}

TEST_F(HubTest, DeepJsonIsSkippedAndAnOversizedFrameOnlyCostsTheConnection) {
  start(config());
  ASSERT_TRUE(hub_.wait_for_handshakes(1, 3s));
  // Nested far past any real record: skipped like garbage, without a crash.
  const std::string deep =
      R"({"type":1,"target":"ReceiveInboxEvent","arguments":[{"dynamicId":"deep","text":)" +
      std::string(300000, '[') + std::string(300000, ']') + "}]}";
  hub_.send_raw(deep + RS);
  hub_.push_invocation("ReceiveInboxEvent", {{{"dynamicId", "after-deep"}, {"text", "x"}}});
  ASSERT_TRUE(wait_for_events(1, 3s));
  EXPECT_EQ(events()[0].event.dynamic_id, "after-deep");
  EXPECT_EQ(hub_.connections(), 1u);

  // A frame over 4 MiB is refused: that connection ends and the next one works.
  hub_.send_raw(std::string(5 * 1024 * 1024, ' ') + "{}" + RS);
  ASSERT_TRUE(hub_.wait_for_handshakes(2, 8s));
  hub_.push_invocation("ReceiveInboxEvent", {{{"dynamicId", "after-big"}, {"text", "x"}}});
  ASSERT_TRUE(wait_for_events(2, 3s));
}

// Each way of losing the connection: the bridge is back, connected and handshaken, after
// its pause, without hammering the hub.
struct Loss {
  const char* name;
  std::function<void(test::FakeVontariService&, test::FakeHub&)> act;
};
void PrintTo(const Loss& l, std::ostream* os) {
  *os << l.name;
}

class HubLossTest : public HubTest, public ::testing::WithParamInterface<Loss> {};

TEST_P(HubLossTest, ReconnectsAfterThePause) {
  start(config());
  ASSERT_TRUE(hub_.wait_for_handshakes(1, 3s));
  auto before = std::chrono::steady_clock::now();
  GetParam().act(fake_, hub_);
  ASSERT_TRUE(hub_.wait_for_handshakes(2, 5s)) << GetParam().name;
  EXPECT_GE(std::chrono::steady_clock::now() - before, 250ms) << "no pause before reconnecting";
  std::this_thread::sleep_for(700ms);
  EXPECT_LE(hub_.upgrade_attempts(), 3u) << GetParam().name;
  EXPECT_EQ(hub_.open_connections(), 1u);
  hub_.push_invocation("ReceiveMessage", {{{"dynamicId", "after"}}});
  EXPECT_TRUE(wait_for_events(1, 2s));
}

INSTANTIATE_TEST_SUITE_P(
    Losses, HubLossTest,
    ::testing::Values(Loss{"close_frame", [](auto&, test::FakeHub& h) { h.close_all(); }},
                      Loss{"tcp_drop", [](auto&, test::FakeHub& h) { h.drop_all(); }},
                      Loss{"server_restart",
                           [](test::FakeVontariService& f, auto&) {
                             f.server().stop();
                             std::this_thread::sleep_for(800ms);
                             f.server().start();
                           }}),
    [](const auto& info) { return std::string(info.param.name); });

// Ways the bridge lets go of the hub by itself.
struct Leave {
  const char* name;
  Task<void> (*act)(SignalRBridge bridge, std::string fresh_token);
};
void PrintTo(const Leave& l, std::ostream* os) {
  *os << l.name;
}

class HubLeaveTest : public HubTest, public ::testing::WithParamInterface<Leave> {};

TEST_P(HubLeaveTest, TheLastFrameArrivesWholeThenTheConnectionClosesNormally) {
  start(config());
  ASSERT_TRUE(hub_.wait_for_handshakes(1, 3s));
  // Large enough to be still on its way when the bridge lets go.
  const std::string name(256 * 1024, 'n');
  auto leave = [](SignalRBridge b, std::string name, Leave how, std::string token) -> Task<void> {
    co_await b.state().send_typing("room-1", "a", std::move(name));
    Task<void> act = how.act(b, std::move(token));
    co_await std::move(act);
  };
  runtime_.block_on(leave(*bridge_, name, GetParam(), fake_.issue_token("a")));

  ASSERT_TRUE(eventually([&] { return !hub_.close_codes().empty(); }, 3s));
  EXPECT_EQ(hub_.close_codes().front(), std::optional<std::uint16_t>(1000))
      << "a close frame with the normal code, not a dropped connection";
  const std::string last = typing_frame("room-1", "a", name);
  EXPECT_TRUE(hub_.wait_for_frame([&](const std::string& f) { return f == last; }, 1s));
}

INSTANTIATE_TEST_SUITE_P(
    Leaves, HubLeaveTest,
    // The bridge's own login writes credentials.json and it reloads that file on its ticks:
    // each change goes to the file too, so that a reload cannot undo it.
    ::testing::Values(
        Leave{"sign_out",
              [](SignalRBridge b, std::string) -> Task<void> {
                std::error_code ec;
                std::filesystem::remove(AppConfig::credentials_path(), ec);
                auto c = co_await b.state().config->lock();
                c->token.reset();
                c->api_key.reset();
                c->api_secret.reset();
              }},
        Leave{"stop",
              [](SignalRBridge b, std::string) -> Task<void> { (void)co_await b.stop(3s); }},
        // Another process rewrote the credentials: the connection is made again.
        Leave{"reload",
              [](SignalRBridge b, std::string token) -> Task<void> {
                AppConfig c = co_await b.state().config->get();
                EXPECT_TRUE(AppConfig::save_credentials(std::nullopt, c.api_key, c.api_secret,
                                                        token, c.user_id, c.user_name, c.api_url));
                // A new modification time even on a coarse clock.
                auto path = AppConfig::credentials_path();
                std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + 2s);
              }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HubTest, RefusedUpgradesAreRetriedAtThePauseNotInABusyLoop) {
  hub_.refuse_upgrades(503);
  start(config());
  std::this_thread::sleep_for(1500ms);
  // 300 ms pause plus a token refresh between attempts: about four in 1.5 s.
  std::size_t attempts = hub_.upgrade_attempts();
  EXPECT_GE(attempts, 2u);
  EXPECT_LE(attempts, 6u);
  hub_.refuse_upgrades(0);
  EXPECT_TRUE(hub_.wait_for_handshakes(1, 3s));
}

TEST_F(HubTest, ServerDownAtStartIsWaitedOut) {
  fake_.server().stop();
  start(config());
  std::this_thread::sleep_for(1s);
  fake_.server().start();
  EXPECT_TRUE(hub_.wait_for_handshakes(1, 3s));
}

TEST_F(HubTest, UnauthorisedUpgradeRenewsTheTokenAndReconnects) {
  AppConfig cfg = config();
  // A well-formed token the service does not know: the upgrade answers 401.
  cfg.token = test::FakeVontariService::make_jwt({{"sub", "a"}, {"exp", 4102444800}});
  start(cfg);
  ASSERT_TRUE(hub_.wait_for_handshakes(1, 4s));
  EXPECT_GE(hub_.upgrade_attempts(), 2u);
  EXPECT_NE(shared_config().token, cfg.token);
}

TEST_F(HubTest, ExpiringTokenIsRenewedThenTheConnectionIsRemade) {
  // Inside the renewal margin from the start: the first heartbeat renews it.
  fake_.set_token_lifetime(std::chrono::seconds(vontari::kTokenRenewMarginSeconds + 2));
  start(config());
  ASSERT_TRUE(hub_.wait_for_handshakes(1, 3s));
  fake_.set_token_lifetime(std::chrono::hours(1));
  ASSERT_TRUE(hub_.wait_for_handshakes(2, 4s));
  auto tokens = hub_.tokens();
  ASSERT_GE(tokens.size(), 2u);
  EXPECT_NE(tokens[0], tokens[1]);
  EXPECT_EQ(shared_config().token, tokens.back());
}

TEST_F(HubTest, ASessionRenewedForARefusedPostRemakesTheConnectionWithTheNewToken) {
  // Signed in already: nothing rewrites credentials.json before the renewal does.
  AppConfig cfg = config();
  cfg.token = fake_.issue_token("a");
  start(cfg);
  ASSERT_TRUE(hub_.wait_for_handshakes(1, 3s));
  // The service no longer takes the token, though the connection it opened stays.
  fake_.expire_tokens();
  auto post = [](SignalRBridge b) -> Task<bool> {
    auto posted =
        co_await b.state().post_room_comment("a-b", "still here", 3, std::nullopt, std::nullopt);
    co_return posted.ok();
  };
  ASSERT_TRUE(runtime_.block_on(post(*bridge_)));
  const std::string renewed = fake_.issued_tokens().back();
  EXPECT_EQ(shared_config().token, renewed);
  ASSERT_TRUE(hub_.wait_for_handshakes(2, 3s));
  EXPECT_EQ(hub_.tokens().back(), renewed);
  ASSERT_FALSE(hub_.close_codes().empty());
  EXPECT_EQ(hub_.close_codes().front(), std::optional<std::uint16_t>(1000));
}

TEST_F(HubTest, ForceDisconnectPausesTheBridgeWhichReconnectsPaused) {
  start(config());
  ASSERT_TRUE(hub_.wait_for_handshakes(1, 3s));
  hub_.force_disconnect();
  ASSERT_TRUE(hub_.wait_for_handshakes(2, 3s));
  EXPECT_FALSE(running_flag());
  // Paused bridges report themselves offline.
  EXPECT_TRUE(eventually([&] { return fake_.online_state("a") == false; }, 2s));
}

TEST_F(HubTest, SilentConnectionIsDeclaredDeadAndRemade) {
  hub_.set_ping_interval(0ms);
  start(config());
  ASSERT_TRUE(hub_.wait_for_handshakes(1, 3s));
  // Nothing arrives after the handshake: dead after 1 s, back after the pause.
  EXPECT_TRUE(hub_.wait_for_handshakes(2, 3s));
}

TEST_F(HubTest, LiveConnectionWithPingsIsKept) {
  start(config());
  ASSERT_TRUE(hub_.wait_for_handshakes(1, 3s));
  std::this_thread::sleep_for(1800ms);
  EXPECT_EQ(hub_.connections(), 1u);
}

}  // namespace
}  // namespace vrr::bridge
