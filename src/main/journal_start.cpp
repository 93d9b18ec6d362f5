#include "main/journal_start.hpp"

#include "config/app_config.hpp"
#include "util/env.hpp"

namespace vrr::app {

std::shared_ptr<journal::JournalWriter> start_journal() {
  auto options = journal::journal_options(
      get_env("VONTARI_JOURNAL"), get_env("VONTARI_JOURNAL_DAYS"), vontari_dir() / "journal.db");
  if (!options) return nullptr;
  return std::make_shared<journal::JournalWriter>(std::move(*options));
}

}  // namespace vrr::app
