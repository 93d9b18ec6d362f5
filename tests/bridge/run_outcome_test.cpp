#include "bridge/run_outcome.hpp"

#include <gtest/gtest.h>

namespace vrr::bridge {
namespace {

using metrics::MessageState;

TEST(RunOutcome, EachEndGoesToTheJournalTheMetricsAndTheRoomItsOwnWay) {
  struct Case {
    RunEnd end;
    std::optional<journal::State> row;
    MessageState counted;
    bool remembered;
  } cases[] = {
      {RunEnd::answered, journal::State::answered, MessageState::Answered, true},
      {RunEnd::failed, journal::State::failed, MessageState::Failed, true},
      {RunEnd::not_posted, journal::State::failed, MessageState::Failed, false},
      {RunEnd::stopped, journal::State::stopped, MessageState::Stopped, false},
      {RunEnd::refused, journal::State::refused, MessageState::Refused, false},
      // The row stays waiting for the next start.
      {RunEnd::held_over, std::nullopt, MessageState::Queued, false},
  };
  for (const Case& c : cases) {
    RunOutcome outcome;
    outcome.state = c.end;
    const std::optional<journal::Outcome> row = journal_outcome(outcome);
    ASSERT_EQ(row.has_value(), c.row.has_value()) << static_cast<int>(c.end);
    if (row) {
      EXPECT_EQ(row->state, *c.row) << static_cast<int>(c.end);
    }
    EXPECT_EQ(counted_state(c.end), c.counted) << static_cast<int>(c.end);
    EXPECT_EQ(reached_room(c.end), c.remembered) << static_cast<int>(c.end);
  }
}

TEST(RunOutcome, TheJournalKeepsTheAnswerAndWhatTheEngineReportedItUsed) {
  RunOutcome outcome;
  outcome.state = RunEnd::not_posted;
  outcome.answer = "the answer";
  outcome.detail = "the answer could not be posted: 503";
  outcome.uploads = {"chart.png"};
  outcome.usage = providers::Usage{1200, std::nullopt, 0.25};
  const journal::Outcome row = journal_outcome(outcome).value();
  EXPECT_EQ(row.answer, "the answer");
  EXPECT_EQ(row.exit_detail, "the answer could not be posted: 503");
  EXPECT_EQ(row.uploads, std::vector<std::string>{"chart.png"});
  EXPECT_EQ(row.input_tokens, 1200);
  EXPECT_EQ(row.output_tokens, std::nullopt);
  EXPECT_EQ(row.cost_usd, 0.25);

  // Nothing reported: nothing recorded.
  outcome.usage.reset();
  const journal::Outcome bare = journal_outcome(outcome).value();
  EXPECT_EQ(bare.input_tokens, std::nullopt);
  EXPECT_EQ(bare.cost_usd, std::nullopt);
}

}  // namespace
}  // namespace vrr::bridge
