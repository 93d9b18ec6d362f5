#include "bridge/run_outcome.hpp"

namespace vrr::bridge {

namespace {

// The engines' counts are bounded far below the journal's integer range.
std::optional<std::int64_t> journal_count(std::optional<std::uint64_t> count) {
  if (!count) return std::nullopt;
  return static_cast<std::int64_t>(*count);
}

std::optional<journal::State> journal_state(RunEnd end) {
  switch (end) {
    case RunEnd::answered:
      return journal::State::answered;
    case RunEnd::failed:
    case RunEnd::not_posted:
      return journal::State::failed;
    case RunEnd::stopped:
      return journal::State::stopped;
    case RunEnd::refused:
      return journal::State::refused;
    case RunEnd::held_over:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

RunOutcome stopped_run(std::string detail) {
  RunOutcome out;
  out.state = RunEnd::stopped;
  out.detail = std::move(detail);
  return out;
}

RunOutcome held_over_run() {
  RunOutcome out;
  out.state = RunEnd::held_over;
  return out;
}

std::optional<journal::Outcome> journal_outcome(const RunOutcome& outcome) {
  const std::optional<journal::State> state = journal_state(outcome.state);
  if (!state) return std::nullopt;
  journal::Outcome end{*state, outcome.answer, outcome.uploads, outcome.detail};
  if (outcome.usage) {
    end.input_tokens = journal_count(outcome.usage->input_tokens);
    end.output_tokens = journal_count(outcome.usage->output_tokens);
    end.cost_usd = outcome.usage->cost_usd;
  }
  return end;
}

metrics::MessageState counted_state(RunEnd end) {
  switch (end) {
    case RunEnd::answered:
      return metrics::MessageState::Answered;
    case RunEnd::failed:
    case RunEnd::not_posted:
      return metrics::MessageState::Failed;
    case RunEnd::stopped:
      return metrics::MessageState::Stopped;
    case RunEnd::refused:
      return metrics::MessageState::Refused;
    case RunEnd::held_over:
      return metrics::MessageState::Queued;
  }
  return metrics::MessageState::Failed;
}

bool reached_room(RunEnd end) {
  return end == RunEnd::answered || end == RunEnd::failed;
}

}  // namespace vrr::bridge
