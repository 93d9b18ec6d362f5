// Recovery after a restart: the messages the journal holds as queued or running were
// accepted and never answered, because the process that took them ended. Each is run again
// once, every room's in the order they came. Those an engine's usage limit held back wait on
// for their time.

#include "bridge/bridge.hpp"
#include "bridge/bridge_state.hpp"
#include "bridge/message_journal.hpp"
#include "journal/journal_writer.hpp"
#include "util/log.hpp"
#include "util/runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include <exception>

namespace vrr::bridge {

namespace {

auto logger() {
  return log::get("vontari_ro_rirado::signalr");
}

// Older messages are stale: their askers have moved on.
constexpr std::chrono::hours kRecoverWithin{24};

Task<void> answer_in_order(std::shared_ptr<BridgeState> bridge,
                           std::vector<EventContext> messages) {
  for (EventContext& ev : messages) {
    try {
      Status done = co_await bridge->run_round_trip(std::move(ev));
      if (!done)
        logger()->error("❌ Error answering a recovered message: {}", done.error().full_text());
    } catch (const std::exception& e) {
      logger()->error("❌ Error answering a recovered message: {}", e.what());
    }
  }
}

}  // namespace

Task<void> BridgeState::recover_unfinished() {
  if (!journal) co_return;
  std::vector<journal::UnfinishedMessage> rows = co_await journal->unfinished(kRecoverWithin);
  if (rows.empty()) co_return;

  const AppConfig cfg = co_await config->get();
  const vontari::IdentitySnapshot identity = client.identity_snapshot();
  std::vector<std::string> room_order;
  std::map<std::string, std::vector<EventContext>> by_room;
  std::size_t taken = 0;
  for (journal::UnfinishedMessage& row : rows) {
    const std::string key = row.message.key;
    if (row.post_started) {
      // The answer may be in the room already: posting it again could show it twice.
      journal->finish(key, journal::Outcome{journal::State::failed,
                                            "",
                                            {},
                                            "the answer's post went out before a restart and "
                                            "was never confirmed; not posted again"});
      continue;
    }
    const bool waiting = row.state == journal::State::waiting;
    if (row.attempts > 1 && !waiting) {
      journal->finish(
          key,
          journal::Outcome{
              journal::State::failed, "", {}, "cut off by a restart again after it was taken up"});
      continue;
    }
    // A waiting row was not cut off: it keeps its state and its time.
    if (!waiting) journal->retry(key);
    EventContext ev = context_from_journal(row.message);
    ev.limit_wait = row.limit;
    ev.config = cfg;
    ev.identity = identity;
    ev.interrupted = row.state == journal::State::running;
    // Ahead of whatever the hub delivers from now on.
    ev.turn = room_turns.take(ev.room_id);
    {
      std::string room = ev.room_id;
      auto load = [room] { return AppConfig::load_room_override(room); };
      ev.room_override = co_await run_blocking(std::move(load));
    }
    if (ev.comment_id) {
      // A delivery of the same comment after the restart is not answered a second time.
      auto processed = co_await processed_comments->lock();
      processed->insert(*ev.comment_id);
    }
    if (by_room.find(ev.room_id) == by_room.end()) room_order.push_back(ev.room_id);
    by_room[ev.room_id].push_back(std::move(ev));
    ++taken;
  }
  if (taken == 0) co_return;
  logger()->info("♻️ Answering {} messages a restart left unanswered, in {} rooms", taken,
                 room_order.size());
  auto ex = co_await boost::asio::this_coro::executor;
  for (const std::string& room : room_order) {
    Task<void> task = answer_in_order(shared_from_this(), std::move(by_room[room]));
    boost::asio::co_spawn(ex, std::move(task), boost::asio::detached);
  }
}

}  // namespace vrr::bridge
