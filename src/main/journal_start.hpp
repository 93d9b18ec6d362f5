#pragma once
// The journal the bridge records its messages in, as the environment asks for it.

#include "journal/journal_writer.hpp"

#include <memory>

namespace vrr::app {

// ~/.vontari/journal.db, or nothing when VONTARI_JOURNAL=0.
std::shared_ptr<journal::JournalWriter> start_journal();

}  // namespace vrr::app
