#include "hub_fixture.hpp"

#include <atomic>

namespace vrr::bridge {
namespace {

class DutiesTest : public HubTest {
 protected:
  void save_credentials(const std::string& token) {
    ASSERT_TRUE(AppConfig::save_credentials(std::nullopt, assistant_.api_key, assistant_.api_secret,
                                            token, std::string("a"), std::string("Helper Bot"),
                                            fake_.base_url()));
  }
};

TEST_F(DutiesTest, DeletingCredentialsEndsTheConnectionAndWaitsUntilTheyReturn) {
  save_credentials("");
  start(config());
  ASSERT_TRUE(hub_.wait_for_handshakes(1, 3s));
  std::filesystem::remove(AppConfig::credentials_path());
  EXPECT_TRUE(hub_.wait_for_no_connection(1500ms));
  AppConfig cfg = shared_config();
  EXPECT_FALSE(cfg.token);
  EXPECT_FALSE(cfg.api_key);
  EXPECT_FALSE(cfg.user_id);
  // Waiting for credentials: no further attempts.
  std::this_thread::sleep_for(800ms);
  EXPECT_EQ(hub_.upgrade_attempts(), 1u);
  EXPECT_EQ(fake_.online_state("a"), false);

  save_credentials("");
  EXPECT_TRUE(hub_.wait_for_handshakes(2, 3s));
}

TEST_F(DutiesTest, RewrittenCredentialsReloadAndReconnect) {
  save_credentials("");
  std::atomic<int> resyncs{0};
  mcp_ = [&](const std::string& key, const std::string&, const std::string& url) {
    EXPECT_EQ(key, assistant_.api_key);
    EXPECT_EQ(url, fake_.base_url());
    ++resyncs;
    return std::vector<std::string>{"Claude Code"};
  };
  start(config());
  ASSERT_TRUE(hub_.wait_for_handshakes(1, 3s));
  std::this_thread::sleep_for(1100ms);  // a new modification time
  std::string token = fake_.issue_token("a");
  save_credentials(token);
  ASSERT_TRUE(hub_.wait_for_handshakes(2, 3s));
  EXPECT_GE(resyncs.load(), 1);
  EXPECT_TRUE(hub_.wait_for_handshakes(2, 1s));
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(hub_.open_connections(), 1u);
}

TEST_F(DutiesTest, EngineGivenAtStartOutlivesReloadsAndIsWhatTheHeartbeatReports) {
  ScopedEnv no_provider("VONTARI_AI_PROVIDER", std::nullopt);
  ScopedEnv no_model("VONTARI_AI_MODEL", std::nullopt);
  ScopedEnv no_lang("VONTARI_LANG", std::nullopt);
  save_credentials("");
  AppConfig cfg = config();
  cfg.provider = "codex";
  cfg.model = "gpt-pinned";
  pinned_.emplace(std::string("codex"), std::string("gpt-pinned"));
  start(cfg);
  ASSERT_TRUE(hub_.wait_for_handshakes(1, 3s));
  std::this_thread::sleep_for(1100ms);  // a new modification time
  ASSERT_TRUE(AppConfig::save_provider("claude-code"));
  ASSERT_TRUE(AppConfig::save_model(std::string("opus")));
  ASSERT_TRUE(AppConfig::save_language(std::string("tr")));
  // Reloaded: the language follows the file, the engine and model stay.
  ASSERT_TRUE(eventually([&] { return shared_config().language == std::string("tr"); }, 2s));
  AppConfig now = shared_config();
  EXPECT_EQ(now.provider, "codex");
  EXPECT_EQ(now.model, "gpt-pinned");
  const std::size_t before = fake_.server().requests_to("/api/Assistant/Heartbeat").size();
  ASSERT_TRUE(eventually(
      [&] { return fake_.server().requests_to("/api/Assistant/Heartbeat").size() > before; }, 2s));
  EXPECT_EQ(
      fake_.server().requests_to("/api/Assistant/Heartbeat").back().form_field("ActiveProvider"),
      "codex");
}

TEST(SummaryClock, DayAndHourInUtcPlus3) {
  using std::chrono::system_clock;
  struct Case {
    std::int64_t seconds;
    std::uint64_t day;
    unsigned hour;
  } cases[] = {
      {0, 0, 3},
      {-5, 0, 3},             // before the epoch counts as the epoch
      {86400 - 10800, 1, 0},  // 21:00 UTC is midnight of the next day
      {86400 - 10801, 0, 23},
      {1'765'692'000, 20436, 9},  // 2025-12-14 06:00 UTC
  };
  for (const auto& c : cases) {
    auto r = summary_clock(system_clock::time_point(std::chrono::seconds(c.seconds)));
    EXPECT_EQ(r.day, c.day) << c.seconds;
    EXPECT_EQ(r.hour, c.hour) << c.seconds;
  }
}

TEST_F(DutiesTest, DailySummaryGoesOutOnceInItsHourToTheSortedDmRoom) {
  AppConfig cfg = config();
  cfg.proactive_target_user_id = " b ";
  cfg.proactive_summary_hour = 9;
  cfg.language = "en";
  BridgeSettings s = fast();
  s.wall_clock = [] {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1'765'693'800));  // 06:30 UTC
  };
  start(cfg, s);
  ASSERT_TRUE(hub_.wait_for_handshakes(1, 3s));
  EXPECT_TRUE(eventually([&] { return fake_.comments_in("a-b").size() == 1; }, 2s));
  std::this_thread::sleep_for(900ms);  // three more heartbeats
  EXPECT_EQ(fake_.comments_in("a-b").size(), 1u);
}

TEST_F(DutiesTest, NoSummaryOutsideItsHour) {
  AppConfig cfg = config();
  cfg.proactive_target_user_id = "b";
  cfg.proactive_summary_hour = 10;
  BridgeSettings s = fast();
  s.wall_clock = [] {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1'765'693'800));
  };
  start(cfg, s);
  ASSERT_TRUE(hub_.wait_for_handshakes(1, 3s));
  EXPECT_TRUE(eventually(
      [&] { return fake_.server().requests_to("/api/Assistant/Heartbeat").size() >= 2; }, 2s));
  EXPECT_TRUE(fake_.comments_in("a-b").empty());
}

}  // namespace
}  // namespace vrr::bridge
