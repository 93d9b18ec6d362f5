#pragma once
// The journal behind a thread of its own: callers on the event loop hand it their writes and
// go on, so a slow disk never holds up the hub. Writes run one at a time in the order they
// were handed over, which keeps each message's transitions in order. The few calls whose
// result the caller needs (a post about to go out must be on disk first) are awaited.

#include "journal/journal.hpp"
#include "util/async.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vrr::journal {

struct JournalOptions {
  std::filesystem::path path;
  // Rows older than this are removed, at start and once a day.
  std::chrono::hours keep{90 * 24};
  std::function<TimePoint()> clock = [] { return std::chrono::system_clock::now(); };
};

// The journal's options from VONTARI_JOURNAL ("0" turns it off: nothing) and
// VONTARI_JOURNAL_DAYS (a positive number of days; anything else keeps 90), for a file at
// `path`.
std::optional<JournalOptions> journal_options(const std::optional<std::string>& enabled,
                                              const std::optional<std::string>& days,
                                              std::filesystem::path path);

struct UsageReport {
  UsageTotals day;
  UsageTotals month;
};

class JournalWriter {
 public:
  // Opens the journal on the writer's thread; calls made meanwhile wait their turn there.
  explicit JournalWriter(JournalOptions options);
  // Finishes the writes handed over so far.
  ~JournalWriter();
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;

  void accept(AcceptedMessage message);
  void record_command(AcceptedMessage message, std::string reply);
  void start(std::string key);
  void finish(std::string key, Outcome outcome);
  void retry(std::string key);
  void wait(std::string key, LimitWait wait);
  // Resumes once the mark is written (or could not be).
  Task<void> mark_post_started(std::string key);
  Task<std::vector<UnfinishedMessage>> unfinished(std::chrono::hours max_age);
  // Today's and this month's usage by the local clock (usage_periods.hpp), as of the writer's
  // clock; nothing when the journal is off or cannot be read.
  Task<std::optional<UsageReport>> usage_report();
  // Read in its turn among the writes, so it sees every write handed over before it.
  Task<Result<std::vector<HistoryItem>>> history(HistoryQuery query);
  // Resumes once every write handed over before it is done.
  Task<void> flush();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vrr::journal
