// `history`: the journal's past messages, read from its file without writing to it, so it
// can run beside a bridge or dashboard that is recording.

#include "config/app_config.hpp"
#include "journal/journal.hpp"
#include "main/commands.hpp"
#include "main/history_texts.hpp"

#include <iostream>

namespace vrr::app {

Task<Status> cmd_history(AppConfig config, HistoryOptions options) {
  journal::HistoryQuery query;
  query.text = options.search.value_or("");
  query.room_id = options.room;
  query.limit = options.limit;
  std::vector<journal::HistoryItem> items;
  auto journal = journal::Journal::open_read_only(vontari_dir() / "journal.db");
  if (journal) {
    auto read = journal->history(query);
    if (!read) co_return std::move(read).error();
    items = std::move(*read);
  } else if (journal.error().root_kind() != ErrorKind::NotFound) {
    co_return std::move(journal).error();
  }
  if (options.json) {
    std::cout << journal::history_reply_json(items).dump(2, ' ', false,
                                                         nlohmann::json::error_handler_t::replace)
              << "\n";
  } else {
    std::cout << history_report(items, config.resolved_language());
  }
  std::cout << std::flush;
  co_return Status{};
}

}  // namespace vrr::app
