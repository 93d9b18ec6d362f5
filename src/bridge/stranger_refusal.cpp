// A message or settings command from someone the allow-list leaves out: nothing runs, the
// journal keeps it as refused, and the person hears why once a day per room rather than on
// every attempt, so a busy room is not flooded.
#include "bridge/bridge.hpp"
#include "bridge/bridge_state.hpp"
#include "bridge/message_journal.hpp"
#include "journal/journal_writer.hpp"
#include "util/log.hpp"

namespace vrr::bridge {

Task<void> BridgeState::refuse_stranger(const EventContext& ev, bool is_command) {
  log::get("vontari_ro_rirado::signalr")
      ->warn("🔒 Ignored a message from {} in {}: not on the allow-list",
             log::debug_opt(ev.author_id), ev.room_id);
  metrics->message(metrics::MessageState::Refused);
  const std::string text = stranger_refusal_text(ev.lang);
  bool tell = false;
  {
    auto memory = co_await refusals->lock();
    tell = memory->should_tell(ev.author_id, ev.room_id, RefusalMemory::Clock::now());
  }
  if (journal) {
    journal::AcceptedMessage row = journaled_message(ev, "", std::nullopt, is_command);
    std::string key = row.key;
    if (ev.journal_key.empty()) journal->accept(std::move(row));
    // The row keeps the message's own key when it has one, so `key` names it either way.
    journal->finish(
        key, journal::Outcome{
                 journal::State::refused, tell ? text : "", {}, "sender not on the allow-list"});
  }
  if (!tell) co_return;
  std::string room = ev.room_id;
  std::optional<std::string> target = ev.comment_id;
  std::string reply = text;
  Status sent = co_await send_quick_reply(room, reply, ev.kind, target);
  (void)sent;
}

}  // namespace vrr::bridge
