// The bridge's metrics move as the real bridge answers, refuses and stops messages and as its
// hub connection comes and goes (fake service and hub).

#include "answer_fixture.hpp"

#include <sstream>

namespace vrr::bridge {
namespace {

using metrics::HubStatus;

// The value of the series named exactly `series` in the exposition text; nothing when absent.
std::optional<double> series_value(const std::string& text, const std::string& series) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(series + " ")) return std::stod(line.substr(series.size() + 1));
  }
  return std::nullopt;
}

class AnswerMetrics : public AnswerTest {
 protected:
  double value(const std::string& series) {
    return series_value(bridge_->state().metrics->render_text(), series).value_or(-1);
  }
  double messages(const char* state) {
    return value(std::string("vontari_messages_total{state=\"") + state + "\"}");
  }
};

TEST_F(AnswerMetrics, AnsweredAndRefusedMessagesAreCountedWithTheAnswerTime) {
  AppConfig cfg = answer_config();
  cfg.auto_approve_shell = true;
  cfg.allowed_shell_user_ids = {"u1"};
  connect(cfg);
  EXPECT_TRUE(eventually([&] { return value("vontari_hub_connected") == 1; }, 2s));
  EXPECT_EQ(bridge_->state().metrics->hub_status(), HubStatus::Connected);

  push_message("dm1", 3, "$ echo hi");
  ASSERT_TRUE(wait_for_answers("dm1", 1));
  EXPECT_TRUE(eventually([&] { return messages("answered") == 1; }, 2s));
  EXPECT_EQ(messages("queued"), 1);
  EXPECT_EQ(messages("running"), 1);
  EXPECT_EQ(messages("failed"), 0);
  EXPECT_EQ(value("vontari_answer_duration_seconds_count{engine=\"shell\"}"), 1);
  EXPECT_GT(value("vontari_answer_duration_seconds_sum{engine=\"shell\"}"), 0);
  EXPECT_EQ(value("vontari_runs_active"), 0);
  EXPECT_EQ(value("vontari_queue_depth"), 0);

  // Someone not on the shell list is refused; nothing is queued for them.
  update_config([](AppConfig& c) { c.allowed_shell_user_ids = {"someone-else"}; });
  ASSERT_TRUE(process(event_json("dm2", 3, "$ echo no")));
  EXPECT_EQ(messages("refused"), 1);
  EXPECT_EQ(messages("queued"), 1);
}

TEST_F(AnswerMetrics, WaitingAndRunningMessagesAreGaugedAndStoppedOnesCounted) {
  ScopedEnv mode("FAKE_TOOL_MODE", "sleep");
  connect(answer_config());
  ASSERT_TRUE(start_claude_runs({"r1", "r2", "r3"}));
  push_message("r4", 3, "job r4");
  EXPECT_TRUE(eventually([&] { return value("vontari_queue_depth") == 1; }, 3s));
  EXPECT_EQ(value("vontari_runs_active"), 3);
  EXPECT_EQ(messages("running"), 3);

  ASSERT_TRUE(eventually([&] { return has_cancel_entry("r4"); }, 2s));
  ASSERT_TRUE(cancel_room("r4"));
  EXPECT_TRUE(eventually([&] { return messages("stopped") == 1; }, 3s));
  EXPECT_EQ(value("vontari_queue_depth"), 0);

  for (const char* room : {"r1", "r2", "r3"}) cancel_room(room);
  EXPECT_TRUE(eventually([&] { return messages("stopped") == 4; }, 5s));
  EXPECT_EQ(value("vontari_runs_active"), 0);
  EXPECT_EQ(messages("answered"), 0);
}

TEST_F(AnswerMetrics, ALostHubConnectionIsReportedAndTheReconnectCounted) {
  connect(answer_config());
  ASSERT_EQ(value("vontari_hub_reconnects_total"), 0);
  hub_.drop_all();
  EXPECT_TRUE(eventually([&] { return value("vontari_hub_connected") == 0; }, 3s));
  EXPECT_NE(bridge_->state().metrics->hub_status(), HubStatus::Connected);
  ASSERT_TRUE(hub_.wait_for_handshakes(2, 10s));
  EXPECT_TRUE(eventually([&] { return value("vontari_hub_connected") == 1; }, 3s));
  EXPECT_EQ(value("vontari_hub_reconnects_total"), 1);
}

}  // namespace
}  // namespace vrr::bridge
