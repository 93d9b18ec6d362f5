#pragma once
// The durable record of the messages the bridge accepted: each one's text and room, its state
// from queued to its end, and what the answer was. Synchronous and single-threaded: the
// writer (journal_writer.hpp) runs every call on a thread of its own.
//
// A journal that cannot be opened never stops the bridge: the file is moved aside and a new
// one started, and when even that fails every call does nothing.

#include "journal/history.hpp"
#include "journal/sqlite.hpp"
#include "util/error.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrr::journal {

using TimePoint = std::chrono::system_clock::time_point;

enum class State { queued, running, answered, failed, stopped, refused, waiting };
std::string_view state_name(State state);
std::optional<State> parse_state(std::string_view name);

// What is known of a message when it is accepted.
struct AcceptedMessage {
  // Unique per message: its comment id when it has one.
  std::string key;
  std::optional<std::string> comment_id;
  std::string room_id;
  std::int32_t room_kind = 0;
  std::string room_title;
  std::optional<std::string> author_id;
  std::optional<std::string> text_author_id;
  std::optional<std::string> author_name;
  std::string text;
  std::string lang = "en";
  bool is_command = false;
  bool shell_like = false;
  // The attachments as the service described them (JSON array).
  std::string attachments_json = "[]";
  std::optional<std::string> engine;
  std::optional<std::string> model;
  std::optional<std::string> one_shot_model;
  // When the message came, when known; else it is accepted when the journal is told.
  std::optional<TimePoint> arrived_at;
  bool operator==(const AcceptedMessage&) const = default;
};

struct Outcome {
  State state = State::answered;
  std::string answer;
  std::vector<std::string> uploads;
  std::string exit_detail;
  // What the engine reported the answer used; unknown figures stay NULL.
  std::optional<std::int64_t> input_tokens{};
  std::optional<std::int64_t> output_tokens{};
  std::optional<double> cost_usd{};
};

// The usage of the answers that finished within a period. Answers that reported nothing are
// not counted; a figure no answer reported sums to zero, and the cost to nothing.
struct UsageTotals {
  std::int64_t answers = 0;
  std::int64_t input_tokens = 0;
  std::int64_t output_tokens = 0;
  std::optional<double> cost_usd;
  bool operator==(const UsageTotals&) const = default;
};

// A message held back by its engine's usage limit.
struct LimitWait {
  TimePoint retry_at;
  // When the limit first stopped it (the waits end a day later).
  TimePoint limited_at;
  int waits = 1;
  bool operator==(const LimitWait&) const = default;
};

// A row still queued, running or waiting: what a restart finds.
struct UnfinishedMessage {
  AcceptedMessage message;
  State state = State::queued;
  // The answer's post went out but was never confirmed: it may be in the room already.
  bool post_started = false;
  int attempts = 1;
  TimePoint accepted_at;
  // Set for a waiting row.
  std::optional<LimitWait> limit;
};

// Answers longer than this are kept cut (at a character boundary).
inline constexpr std::size_t kMaxAnswerBytes = 64 * 1024;
// The longest UTF-8 prefix of `text` within `max_bytes` bytes.
std::string_view cut_utf8(std::string_view text, std::size_t max_bytes);

class Journal {
 public:
  // Opens the file at `path` (creating it and its folder owner-only). A file that cannot be
  // opened or fails its integrity check is renamed to "<name>.corrupt-<unix time>" and a new
  // one started; when that fails too, the journal is disabled. Warnings go to the log.
  static Journal open(const std::filesystem::path& path, TimePoint now);
  // A journal that records nothing.
  static Journal disabled() { return Journal(); }
  // Opens an existing file only to read it (while a bridge may be writing it); nothing is
  // created, moved or migrated. A file of another schema version is refused.
  static Result<Journal> open_read_only(const std::filesystem::path& path);

  Journal(Journal&&) = default;
  Journal& operator=(Journal&&) = default;

  bool enabled() const { return db_.has_value(); }

  // A message already known (same key) is left as it is.
  Status accept(const AcceptedMessage& message, TimePoint at);
  // A command, journaled with its reply as answered.
  Status record_command(const AcceptedMessage& message, std::string_view reply, TimePoint at);
  Status start(std::string_view key, TimePoint at);
  Status mark_post_started(std::string_view key, TimePoint at);
  Status finish(std::string_view key, const Outcome& outcome, TimePoint at);
  // Held back by the engine's usage limit until `wait.retry_at`.
  Status wait(std::string_view key, const LimitWait& wait);
  // A row taken up again after a restart: queued once more, its attempt counted.
  Status retry(std::string_view key);

  // Queued and running rows accepted after `now - max_age`, and every waiting row (its own
  // limit counts from when it was first held back), oldest first (ids break ties, so
  // each room's rows come in the order they were accepted).
  Result<std::vector<UnfinishedMessage>> unfinished(TimePoint now,
                                                    std::chrono::hours max_age) const;
  // The usage of rows that finished in [from, to).
  Result<UsageTotals> usage_between(TimePoint from, TimePoint to) const;
  // The rows `query` asks for, newest first; none when the journal is disabled.
  Result<std::vector<HistoryItem>> history(const HistoryQuery& query) const;
  // Removes rows accepted before `now - keep`; returns how many.
  Result<std::int64_t> prune(TimePoint now, std::chrono::hours keep);

 private:
  Journal() = default;
  explicit Journal(Db db) : db_(std::move(db)) {}
  Status update(std::string_view sql, std::string_view key, std::optional<std::int64_t> at);
  mutable std::optional<Db> db_;
};

}  // namespace vrr::journal
