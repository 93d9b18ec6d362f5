#pragma once
// One accepted message's way through the bridge, as steps: plan, admit, wait for the room's
// turn and a slot, fetch attachments, run the engine, collect the files it wrote, deliver the
// answer, record the outcome. The steps live in files of their own; round_trip.cpp drives them.

#include "bridge/bridge_state.hpp"
#include "bridge/event_context.hpp"
#include "bridge/room_runs.hpp"
#include "bridge/run_outcome.hpp"
#include "bridge/run_plan.hpp"
#include "metrics/bridge_metrics.hpp"
#include "providers/provider.hpp"
#include "providers/usage_limit.hpp"
#include "util/async.hpp"
#include "util/error.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vrr::bridge {

// What the run posts in the room.
struct Reply {
  // The engine answered; otherwise the text is its error.
  bool success = false;
  std::string text;
  std::vector<std::string> file_ids;
  std::vector<std::string> file_names;
  std::optional<providers::Usage> usage;
};

// The text posted for an engine's output: its answer trimmed, or its error without
// credentials; after a restart cut off the first run, the line that says so first.
std::string reply_text(const providers::ProviderOutput& output, Lang lang, bool interrupted);

class RoundTrip {
 public:
  RoundTrip(BridgeState& bridge, EventContext ev);
  // A run that ends without its outcome recorded (a throw) counts as failed.
  ~RoundTrip();
  RoundTrip(const RoundTrip&) = delete;
  RoundTrip& operator=(const RoundTrip&) = delete;

  Task<Status> run();

 private:
  using EngineAnswer = std::variant<providers::ProviderOutput, RunOutcome>;

  // ---- admission (round_trip.cpp) ----
  void admit();
  RunOutcome refuse_shell() const;
  Task<void> tell_refusal(std::string text);

  // ---- waiting (run_waits.cpp) ----
  Task<std::optional<RunOutcome>> wait_for_turn_and_slot();
  // Shows the message as waiting for its engine's limit until `retry_at`, then takes it back.
  Task<std::optional<RunOutcome>> sit_out_limit(journal::TimePoint retry_at);
  void show_waiting(std::string engine, journal::TimePoint retry_at);
  Task<bool> take_slot();
  void start_running();
  void give_back_slot();

  // ---- attachments (attachments.cpp) ----
  Task<std::string> fetch_attachments();

  // ---- the engine (engine_run.cpp) ----
  Task<EngineAnswer> run_engine(const std::string& content);
  Task<EngineAnswer> answer_within_limits(providers::AiProvider& engine,
                                          providers::ExecutionContext ctx);
  Task<std::optional<RunOutcome>> wait_for_limit_reset(const journal::LimitWait& next, bool first,
                                                       const providers::LocalClock& clock);
  Task<std::optional<providers::ProviderOutput>> execute_while_typing(
      providers::AiProvider& engine, const providers::ExecutionContext& ctx);
  Task<providers::ExecutionContext> execution_context(const std::string& content);

  // ---- files the answer links to (run_uploads.cpp) ----
  Task<void> attach_run_files(Reply& reply);

  // ---- the room (delivery.cpp) ----
  Task<std::optional<std::string>> mark_read();
  Task<Reply> compose_reply(providers::ProviderOutput output,
                            std::optional<std::string> reaction_target);
  Task<RunOutcome> deliver(Reply reply);

  // ---- the outcome (run_record.cpp) ----
  Task<Status> record(const RunOutcome& outcome);
  Task<void> remember_answer(const RunOutcome& outcome);
  void release_holds();

  BridgeState& bridge_;
  EventContext ev_;
  const std::chrono::steady_clock::time_point accepted_;
  const RunPlan plan_;

  // What the run holds while it goes; let go of before its state is counted.
  std::optional<metrics::GaugeHold> queued_;
  RoomRuns::Run room_run_;
  std::optional<Semaphore::Permit> permit_;
  std::optional<metrics::GaugeHold> running_;
  // Queued: the metrics count the state it ends in.
  bool owes_count_ = false;

  std::chrono::steady_clock::time_point slot_taken_{};
  // The engine's own name for itself, and the engine that is (none: a stand-in of a test's).
  std::string engine_id_;
  std::optional<Engine> engine_;
  // The user's part of the prompt.
  std::string content_;
  std::chrono::system_clock::time_point run_started_{};
};

}  // namespace vrr::bridge
