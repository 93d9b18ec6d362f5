// The AI round trip: one accepted message, in its room's turn and with one of the execution
// slots, through the room's engine and back into the room as a comment with the files the
// answer links to. A /stop in the room cancels the wait for a slot or the engine run.

#include "bridge/round_trip.hpp"

#include "bridge/message_journal.hpp"
#include "bridge/round_trip_texts.hpp"
#include "journal/journal_writer.hpp"
#include "util/log.hpp"

namespace vrr::bridge {

namespace {
auto logger() {
  return log::get("vontari_ro_rirado::signalr");
}
}  // namespace

Task<Status> BridgeState::run_round_trip(EventContext ev) {
  RoundTrip trip(*this, std::move(ev));
  co_return co_await trip.run();
}

RoundTrip::RoundTrip(BridgeState& bridge, EventContext ev)
    : bridge_(bridge),
      ev_(std::move(ev)),
      accepted_(std::chrono::steady_clock::now()),
      plan_(plan_run(ev_)) {}

RoundTrip::~RoundTrip() {
  if (!owes_count_) return;
  release_holds();
  bridge_.metrics->message(metrics::MessageState::Failed);
}

// Each step either hands the next what it needs or ends the run with its outcome. The slot,
// the room's stop and its turn are let go of as the run ends.
Task<Status> RoundTrip::run() {
  if (plan_.refusal == RunRefusal::stranger) {
    // The allow-list journals and answers its refusals itself, commands' alike.
    co_await bridge_.refuse_stranger(ev_, false);
    co_return Status{};
  }
  admit();
  if (plan_.refusal == RunRefusal::shell) {
    // Recorded before the room is told.
    const RunOutcome refused = refuse_shell();
    co_await record(refused);
    co_await tell_refusal(refused.answer);
    co_return Status{};
  }
  if (auto ended = co_await wait_for_turn_and_slot()) co_return co_await record(*ended);
  std::optional<std::string> reaction_target = co_await mark_read();
  content_ = co_await fetch_attachments();
  EngineAnswer answer = co_await run_engine(content_);
  if (auto* ended = std::get_if<RunOutcome>(&answer)) co_return co_await record(*ended);
  providers::ProviderOutput output = std::get<providers::ProviderOutput>(std::move(answer));
  Reply reply = co_await compose_reply(std::move(output), std::move(reaction_target));
  co_await attach_run_files(reply);
  const RunOutcome delivered = co_await deliver(std::move(reply));
  co_return co_await record(delivered);
}

// Accepted: from here the journal knows the message, and a restart takes it up again.
void RoundTrip::admit() {
  if (!bridge_.journal || !ev_.journal_key.empty()) return;
  journal::AcceptedMessage row =
      journaled_message(ev_, engine_id(plan_.engine), plan_.model, false);
  ev_.journal_key = row.key;
  bridge_.journal->accept(std::move(row));
}

RunOutcome RoundTrip::refuse_shell() const {
  logger()->warn("🔒 Blocked unauthorized shell command from {} in {}",
                 log::debug_opt(ev_.author_id), ev_.room_id);
  RunOutcome out;
  out.state = RunEnd::refused;
  out.answer = shell_refusal_text(ev_.lang);
  out.detail = "shell command from a user not allowed";
  return out;
}

Task<void> RoundTrip::tell_refusal(std::string text) {
  (void)co_await bridge_.client.add_room_comment(ev_.room_id, std::move(text), ev_.kind,
                                                 ev_.comment_id, std::nullopt, std::nullopt);
}

}  // namespace vrr::bridge
