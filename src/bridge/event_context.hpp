#pragma once
// The working values of one inbox event, filled in by intake and read by the chat commands
// and the AI round trip.

#include "bridge/room_turns.hpp"
#include "config/app_config.hpp"
#include "i18n/lang.hpp"
#include "journal/journal.hpp"
#include "vontari/client.hpp"
#include "vontari/models.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vrr::bridge {

struct EventContext {
  // The configuration as copied at intake.
  AppConfig config;
  std::string room_id;
  // The room's kind as the service numbers it (a vontari::RoomKind), as requests send it.
  std::int32_t kind = 0;
  std::optional<std::string> comment_id;
  vontari::IdentitySnapshot identity;
  std::optional<std::string> author_id;
  // Who wrote the message text (the comment's creator, or the event's creator for its own
  // text); may differ from `author_id`, which prefers the last editor.
  std::optional<std::string> text_author_id;
  std::optional<std::string> sender_name;
  // Trimmed, letter case as typed.
  std::string message_text;
  // Leading mention stripped, trimmed, lower-cased.
  std::string command_text;
  std::vector<vontari::CommentDocumentItem> attachments;
  std::vector<std::string> mentions;
  std::optional<RoomOverride> room_override;
  Lang lang = Lang::En;
  std::string room_title;
  // Set by a one-shot "/model <name> <message>" command.
  std::optional<std::string> one_shot_model;
  // The journal row of this message (empty: none yet).
  std::string journal_key;
  // The message's place in its room's order, held until its answer is done.
  RoomTurns::Ticket turn;
  // Taken up again after a restart cut off its first run: the answer says so.
  bool interrupted = false;
  // Held back by its engine's usage limit (taken up from the journal): waits until then, and
  // the room was told already.
  std::optional<journal::LimitWait> limit_wait;
  bool shell_like = false;
  bool addressed = false;
  bool mentioned = false;
};

}  // namespace vrr::bridge
