#pragma once
// Reading the journal back: the question a history view asks (text, room, page), the SQL it
// becomes, and the items it answers with. Pure: the journal runs the SQL.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vrr::journal {

inline constexpr int kHistoryDefaultLimit = 50;
inline constexpr int kHistoryMaxLimit = 200;

struct HistoryQuery {
  // Words the prompt or the answer must contain; empty: no text filter.
  std::string text;
  std::optional<std::string> room_id;
  int limit = kHistoryDefaultLimit;
  // Only rows with a smaller id (the last id of the previous page).
  std::optional<std::int64_t> before;
  bool operator==(const HistoryQuery&) const = default;
};

struct HistoryUsage {
  std::optional<std::int64_t> input_tokens;
  std::optional<std::int64_t> output_tokens;
  std::optional<double> cost_usd;
};

struct HistoryItem {
  std::int64_t id = 0;
  std::string key;
  std::string room_id;
  std::string room_title;
  std::optional<std::string> sender_name;
  std::string prompt;
  std::optional<std::string> response;
  std::optional<std::string> engine;
  std::optional<std::string> model;
  std::string state;
  // Milliseconds since the epoch.
  std::int64_t accepted_at = 0;
  std::optional<std::int64_t> finished_at;
  std::optional<HistoryUsage> usage;
};

// The FTS5 expression for words typed by a person: each word a quoted string (quotes
// doubled), all of them required, so no input is read as query syntax. Empty when `text`
// has no words.
std::string fts_match_expression(std::string_view text);

using SqlValue = std::variant<std::int64_t, std::string>;
struct SqlQuery {
  std::string sql;
  // Bound as ?1, ?2, ... in this order.
  std::vector<SqlValue> params;
};

// The SELECT for `query`, newest first; its columns are the ones read_history_item expects.
// The limit is clamped to 1..kHistoryMaxLimit.
SqlQuery build_history_sql(const HistoryQuery& query);

// "2027-01-02T11:36:23Z" for milliseconds since the epoch (UTC, whole seconds).
std::string rfc3339_utc(std::int64_t unix_ms);

// One item as the API and `history --json` give it: times in RFC 3339, the duration from
// acceptance to the end (null while unfinished), usage null without token figures.
nlohmann::json history_item_json(const HistoryItem& item);
// {"items":[...],"success":true}
nlohmann::json history_reply_json(const std::vector<HistoryItem>& items);

}  // namespace vrr::journal
