#pragma once
// What the bridge writes to the journal for a message, and the message a journal row stands
// for when a restart takes it up again (the line its new answer opens with is in notice_texts).

#include "bridge/event_context.hpp"
#include "bridge/notice_texts.hpp"
#include "journal/journal.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vrr::bridge {

// The key a message is journaled under: its comment id, else one made up for this process.
std::string journal_key_for(const std::optional<std::string>& comment_id);

journal::AcceptedMessage journaled_message(const EventContext& ev, std::string_view engine,
                                           const std::optional<std::string>& model,
                                           bool is_command);

// The message of a row, with the fields intake would have filled in; the configuration, the
// room's settings and the identity are the caller's to add.
EventContext context_from_journal(const journal::AcceptedMessage& row);

}  // namespace vrr::bridge
