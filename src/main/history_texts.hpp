#pragma once
// The `history` command's text: one block per message, newest first, in the user's
// language. Text building only; the command reads the journal.

#include "i18n/lang.hpp"
#include "journal/history.hpp"

#include <string>
#include <vector>

namespace vrr::app {

// Each message as a heading line (id, time, room, sender, engine and model, state, duration,
// usage) and its prompt and answer on one line each, cut to a screen's width.
std::string history_report(const std::vector<journal::HistoryItem>& items, Lang lang);

}  // namespace vrr::app
