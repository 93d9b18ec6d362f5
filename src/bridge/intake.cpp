// Event intake: drops what the bridge must not answer (paused, signed out, other kinds, its
// own messages, echoes, repeats), works out the room's values, offers the message to the chat
// commands and hands what is meant for the assistant to the round trip.

#include "bridge/bridge.hpp"
#include "bridge/bridge_state.hpp"
#include "bridge/chat_command.hpp"
#include "bridge/intake_rules.hpp"
#include "i18n/unicode_text.hpp"
#include "util/log.hpp"
#include "util/runtime.hpp"
#include "util/strings.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <exception>

namespace vrr::bridge {

namespace {

auto logger() {
  return log::get("vontari_ro_rirado::signalr");
}

// One event in a task of its own: a failure is logged and ends only this event.
Task<void> process_detached(std::shared_ptr<BridgeState> bridge, vontari::SignalRInboxEvent event,
                            std::optional<std::string> extra_text, RoomTurns::Ticket turn) {
  try {
    Status done =
        co_await bridge->process_event(std::move(event), std::move(extra_text), std::move(turn));
    if (!done) logger()->error("❌ Error processing event: {}", done.error().full_text());
  } catch (const std::exception& e) {
    logger()->error("❌ Error processing event: {}", e.what());
  }
}

}  // namespace

void BridgeState::take_in(hub::InboxInvocation invocation, boost::asio::any_io_executor ex) {
  if (invocation_observer) invocation_observer(invocation.event, invocation.extra_text);
  // Taken before the work starts, wherever and whenever it starts.
  RoomTurns::Ticket turn;
  if (invocation.event.dynamic_id) turn = room_turns.take(*invocation.event.dynamic_id);
  Task<void> work = process_detached(shared_from_this(), std::move(invocation.event),
                                     std::move(invocation.extra_text), std::move(turn));
  boost::asio::co_spawn(ex, std::move(work), boost::asio::detached);
}

Task<Status> BridgeState::process_event(vontari::SignalRInboxEvent event,
                                        std::optional<std::string> extra_text,
                                        RoomTurns::Ticket turn) {
  // Paused or signed out.
  if (running_flag) {
    const bool running = co_await (*running_flag)->get();
    if (!running) {
      logger()->info("Bridge is paused, skipping incoming event.");
      co_return Status{};
    }
  }
  EventContext ev;
  ev.turn = std::move(turn);
  ev.config = co_await config->get();
  if (!ev.config.token || is_blank(*ev.config.token)) {
    logger()->info("Signed out (logout); the incoming event is not handled.");
    co_return Status{};
  }

  // Kind and room.
  const auto kind =
      event.dynamic_type ? vontari::room_kind_from_wire(*event.dynamic_type) : std::nullopt;
  if (!kind) co_return Status{};
  if (!event.dynamic_id) co_return Status{};
  ev.kind = vontari::wire_value(*kind);
  ev.room_id = *event.dynamic_id;
  ev.comment_id = event.comment_id;

  // The assistant's own messages.
  ev.identity = client.identity_snapshot();
  ev.author_id = event.get_author_id();
  if (ev.author_id && ev.identity.user_id && *ev.author_id == *ev.identity.user_id) {
    co_return Status{};
  }
  ev.sender_name = event.get_author_name();
  if (!ev.sender_name) ev.sender_name = extra_text;
  if (ev.sender_name && ev.identity.user_name &&
      iequals_ascii(*ev.sender_name, *ev.identity.user_name)) {
    co_return Status{};
  }

  // A comment handled (or posted) before.
  if (ev.comment_id) {
    auto processed = co_await processed_comments->lock();
    if (processed->contains(*ev.comment_id)) co_return Status{};
    processed->insert(*ev.comment_id);
  }

  // Attachments, mentions and text, preferring the comment's stored detail.
  if (event.documents) ev.attachments = *event.documents;
  ev.mentions = event.mention_user_ids;
  std::optional<std::string> fetched_text;
  std::optional<std::string> fetched_author;
  if (ev.comment_id) {
    auto detail = co_await client.get_comment(*ev.comment_id);
    if (detail) {
      if (detail->documents && !detail->documents->empty()) ev.attachments = *detail->documents;
      if (!detail->mention_user_ids.empty()) ev.mentions = detail->mention_user_ids;
      if (detail->detail && !trim_unicode(*detail->detail).empty()) {
        fetched_text = detail->detail;
        fetched_author = detail->created_by;
      }
    }
  }
  ev.text_author_id = fetched_text ? fetched_author : text_author_of(event);
  // Trimmed as the commands trim: a leading no-break or ideographic space must not hide a "$".
  if (fetched_text) {
    ev.message_text = std::string(trim_unicode(*fetched_text));
  } else if (event.text) {
    ev.message_text = std::string(trim_unicode(*event.text));
  } else if (event.description) {
    ev.message_text = std::string(trim_unicode(*event.description));
  }

  // The bridge's own replies coming back.
  if (is_bot_marker(ev.message_text)) co_return Status{};
  {
    auto replies = co_await recent_replies->lock();
    if (is_echo(ev.message_text, replies->texts)) {
      logger()->info("Skipping self-posted echo message: '{}'", utf8_prefix(ev.message_text, 40));
      co_return Status{};
    }
  }

  // The same message delivered again within a few seconds.
  {
    const auto fp =
        event_fingerprint(ev.room_id, ev.author_id.value_or(""), ev.message_text, ev.attachments);
    auto seen = co_await recent_event_hashes->lock();
    if (!remember_fingerprint(*seen, fp, Clock::now())) co_return Status{};
  }

  // Command text and room settings.
  ev.command_text = lower_unicode(strip_leading_mention_for_slash(ev.message_text));
  ev.command_text = std::string(trim_unicode(ev.command_text));
  {
    std::string room = ev.room_id;
    auto load = [room] { return AppConfig::load_room_override(room); };
    ev.room_override = co_await run_blocking(std::move(load));
  }
  ev.lang = (ev.room_override && ev.room_override->language)
                ? lang_from_opt(ev.room_override->language)
                : lang_from_opt(ev.config.language);

  // Chat commands, in every room and without a mention.
  const CommandOutcome outcome = co_await handle_commands(ev);
  if (outcome == CommandOutcome::answered) co_return Status{};
  const bool one_shot = outcome == CommandOutcome::one_shot;

  // Is it meant for the assistant?
  const Classification c = classify_message(ev.message_text, one_shot, ev.identity, ev.mentions);
  ev.shell_like = c.shell_like;
  ev.addressed = c.addressed;
  ev.mentioned = c.mentioned;

  switch (*kind) {
    case vontari::RoomKind::DirectMessage:
      logger()->info("📥 Received Direct Message (DM) event! Room: '{}' from: {}", ev.room_id,
                     log::debug_opt(ev.sender_name));
      ev.room_title = "Direct Message";
      break;
    case vontari::RoomKind::Task: {
      auto task = co_await client.get_task(ev.room_id);
      if (!task) {
        logger()->warn("Could not fetch task {}: {}", ev.room_id, task.error().full_text());
        co_return Status{};
      }
      const bool assigned = ev.identity.user_id && task->is_assigned_to(*ev.identity.user_id);
      if (!task->has_label(ev.config.watch_label) && !assigned && !ev.addressed && !ev.mentioned) {
        co_return Status{};
      }
      ev.room_title = task_room_title(*task);
      logger()->info("📥 Received task event! Task: '{}' (ID: {})", ev.room_title, ev.room_id);
      break;
    }
    default: {
      if (!ev.mentioned && !ev.addressed) co_return Status{};
      ev.room_title = room_title_for_event(*kind, event.title, ev.room_id);
      logger()->info("📥 Received {} event in '{}'!", room_label(*kind), ev.room_title);
      break;
    }
  }
  co_return co_await run_round_trip(std::move(ev));
}

}  // namespace vrr::bridge
