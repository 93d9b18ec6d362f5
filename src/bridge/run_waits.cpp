// What a run waits for before and between its engine's runs: the room's turn, a message held
// back by its engine's limit, one of the execution slots. The room's /stop ends each wait.

#include "bridge/round_trip.hpp"

#include "journal/journal_writer.hpp"
#include "util/timeout.hpp"

#include <algorithm>

namespace vrr::bridge {

namespace {

using namespace std::chrono_literals;

enum class WaitEnd { reached, stopped, shutting_down };

// Waits for the wall clock to reach `at` (a computer that sleeps meanwhile still wakes on
// time). A bridge shutting down ends the wait and leaves the row waiting for the next start.
Task<WaitEnd> wait_until(journal::TimePoint at, std::shared_ptr<CancelSignal> cancel,
                         std::shared_ptr<CancelSignal> shutdown) {
  for (;;) {
    if (cancel->is_cancelled()) co_return WaitEnd::stopped;
    if (shutdown->is_cancelled()) co_return WaitEnd::shutting_down;
    const auto left = at - std::chrono::system_clock::now();
    if (left <= decltype(left)::zero()) co_return WaitEnd::reached;
    const auto step = std::min<std::chrono::milliseconds>(
        std::chrono::duration_cast<std::chrono::milliseconds>(left) + 1ms, 1s);
    co_await sleep_unless_cancelled(step, cancel);
  }
}

}  // namespace

Task<std::optional<RunOutcome>> RoundTrip::wait_for_turn_and_slot() {
  bridge_.metrics->message(metrics::MessageState::Queued);
  owes_count_ = true;
  queued_.emplace(bridge_.metrics->queue_depth());

  // Runs of one room go one after the other, in the order their messages came: the run keeps
  // its place until it returns.
  if (!ev_.turn) ev_.turn = bridge_.room_turns.take(ev_.room_id);
  co_await ev_.turn.wait();

  // From here until the engine has answered, /stop reaches this run.
  room_run_ = bridge_.room_runs.start(ev_.room_id);

  // A message the engine's limit held back before a restart waits for its time first.
  if (ev_.limit_wait) {
    show_waiting(std::string(engine_id(plan_.engine)), ev_.limit_wait->retry_at);
    if (auto ended = co_await sit_out_limit(ev_.limit_wait->retry_at)) co_return ended;
  }

  const bool taken = co_await take_slot();
  queued_.reset();
  if (!taken) co_return stopped_run("stopped while waiting for a free slot");
  start_running();
  bridge_.metrics->message(metrics::MessageState::Running);
  slot_taken_ = std::chrono::steady_clock::now();
  co_return std::nullopt;
}

Task<std::optional<RunOutcome>> RoundTrip::sit_out_limit(journal::TimePoint retry_at) {
  const WaitEnd end = co_await wait_until(retry_at, room_run_.cancel_signal(), bridge_.stop_signal);
  if (end == WaitEnd::shutting_down) co_return held_over_run();
  if (end == WaitEnd::stopped)
    co_return stopped_run("stopped while waiting for the engine's limit");
  room_run_.resume();
  co_return std::nullopt;
}

// Keeps the dashboard's list of waiting messages in step with the run.
void RoundTrip::show_waiting(std::string engine, journal::TimePoint retry_at) {
  std::string key = ev_.journal_key.empty() ? ev_.room_id : ev_.journal_key;
  room_run_.wait({std::move(key), ev_.room_id, ev_.room_title, std::move(engine), retry_at});
}

// One of the execution slots, unless the user stops the run first.
Task<bool> RoundTrip::take_slot() {
  Task<Semaphore::Permit> acquire = bridge_.execution_slots->acquire();
  permit_ = co_await unless_cancelled(std::move(acquire), room_run_.cancel_signal());
  co_return permit_.has_value();
}

void RoundTrip::start_running() {
  if (bridge_.journal) bridge_.journal->start(ev_.journal_key);
  running_.emplace(bridge_.metrics->runs_active());
}

// While the engine's limit holds the message back, the slot goes to other rooms' messages.
void RoundTrip::give_back_slot() {
  permit_.reset();
  running_.reset();
}

}  // namespace vrr::bridge
