// The one place a run's outcome is written: the journal's row, the metrics, the room's memory
// (the answer's echo, its conversation) and the dashboard's live feed.

#include "bridge/round_trip.hpp"

#include "bridge/round_trip_texts.hpp"
#include "journal/journal_writer.hpp"
#include "util/strings.hpp"

#include <exception>

namespace vrr::bridge {

Task<Status> RoundTrip::record(const RunOutcome& outcome) {
  if (bridge_.journal) {
    if (std::optional<journal::Outcome> end = journal_outcome(outcome)) {
      bridge_.journal->finish(ev_.journal_key, std::move(*end));
    }
  }
  if (outcome.state == RunEnd::answered) {
    bridge_.metrics->answer_duration(engine_id_, std::chrono::steady_clock::now() - slot_taken_);
  }
  if (reached_room(outcome.state)) co_await remember_answer(outcome);
  // Whoever sees the message counted sees its slot and its room free.
  release_holds();
  bridge_.metrics->message(counted_state(outcome.state));
  owes_count_ = false;
  co_return outcome.status;
}

// The answer's echo is ignored and the room's next prompt carries it.
Task<void> RoundTrip::remember_answer(const RunOutcome& outcome) {
  {
    auto replies = co_await bridge_.recent_replies->lock();
    replies->push(trim_copy(outcome.answer));
  }
  const std::string sender = ev_.sender_name.value_or(kDefaultSender);
  if (outcome.state == RunEnd::answered && !ev_.shell_like) {
    auto hist = co_await bridge_.history->lock();
    hist->push_turns(ev_.room_id, sender, content_, outcome.answer);
  }
  if (bridge_.event_sender && *bridge_.event_sender) {
    try {
      const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - accepted_);
      (*bridge_.event_sender)(TaskEventPayload{
          ev_.room_title, sender, ev_.message_text, outcome.answer, "şimdi", ev_.journal_key,
          std::string(engine_id(plan_.engine)), took.count(), outcome.usage});
    } catch (const std::exception&) {
      // Nobody listening.
    }
  }
}

void RoundTrip::release_holds() {
  running_.reset();
  permit_.reset();
  room_run_.end();
  queued_.reset();
}

}  // namespace vrr::bridge
