/*
 * Turns a history question into SQL with bound parameters, and the rows that come back into JSON.
 * build_history_sql chooses between a plain scan of the messages and a full-text search, depending
 * on whether fts_match_expression finds any words. The values from the question travel as
 * parameters and do not become part of the SQL text. history_reply_json wraps the items, each
 * formatted by history_item_json.
 */
#include "journal/history.hpp"
#include "lib_src/fmt.hpp"

#include <algorithm>
#include <ctime>

namespace vrr::journal {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The order is a contract with read_history_item, which reads by position: m.id is column 0 and
// m.cost is column 14. A column inserted in the middle shifts the ones behind it.
constexpr std::string_view kItemColumns =
    "m.id, m.key, m.room_id, m.room_title, m.author_name, m.text, m.answer, m.engine, m.model, "
    "m.state, m.accepted_at, m.finished_at, m.input_tokens, m.output_tokens, m.cost";

nlohmann::json opt_json(const auto& v) {
  // An empty optional becomes null, so the key stays present in the object.
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

}  // namespace

std::string fts_match_expression(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    if (i == text.size()) break;
    if (!out.empty()) out += ' ';
    out += '"';
    for (; i < text.size() && !is_space(text[i]); ++i) {
      // The input say "hi" gives "say" """hi""": the outer quotes delimit the word and the doubled
      // ones stand for the typed ones. FTS5 reads the space between two quoted strings as AND.
      if (text[i] == '"') out += '"';
      out += text[i];
    }
    out += '"';
  }
  return out;
}

SqlQuery build_history_sql(const HistoryQuery& query) {
  SqlQuery q;
  auto param = [&q](SqlValue v) {
    // The value is stored first, so the new size is its number: the first call returns ?1.
    // Placeholder and value thus stay paired whichever filters are present.
    q.params.push_back(std::move(v));
    return "?" + std::to_string(q.params.size());
  };
  const std::string match = fts_match_expression(query.text);
  std::vector<std::string> where;
  if (match.empty()) {
    q.sql = "SELECT " + std::string(kItemColumns) + " FROM messages m";
  } else {
    // The index walks its matches newest first, so the limit ends the walk early.
    q.sql = "SELECT " + std::string(kItemColumns) +
            " FROM messages_fts f JOIN messages m ON m.id = f.rowid";
    where.push_back("messages_fts MATCH " + param(match));
  }
  if (query.room_id) where.push_back("m.room_id = " + param(*query.room_id));
  // Paging goes by id rather than by offset, so rows added meanwhile do not shift the pages. After
  // a page ending at id 120 the next starts below 120.
  if (query.before) where.push_back("m.id < " + param(*query.before));
  for (std::size_t i = 0; i < where.size(); ++i) {
    q.sql += (i == 0 ? " WHERE " : " AND ") + where[i];
  }
  // A limit of 0 becomes 1, and 500 becomes 200.
  const int limit = std::clamp(query.limit, 1, kHistoryMaxLimit);
  q.sql += std::string(match.empty() ? " ORDER BY m.id DESC" : " ORDER BY f.rowid DESC") +
           " LIMIT " + param(std::int64_t{limit});
  return q;
}

std::string rfc3339_utc(std::int64_t unix_ms) {
  // Floor division, so times before the epoch land in the right second.
  std::int64_t seconds = unix_ms / 1000;
  // For -1 ms the division gives 0 with remainder -1, so the second becomes -1, which is
  // 1969-12-31T23:59:59Z.
  if (unix_ms % 1000 < 0) --seconds;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", tm.tm_year + 1900, tm.tm_mon + 1,
                     tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

nlohmann::json history_item_json(const HistoryItem& item) {
  nlohmann::json j;
  j["id"] = item.id;
  j["key"] = item.key;
  j["room_id"] = item.room_id;
  j["room_title"] = item.room_title;
  j["sender_name"] = opt_json(item.sender_name);
  j["prompt"] = item.prompt;
  j["response"] = opt_json(item.response);
  j["engine"] = opt_json(item.engine);
  j["model"] = opt_json(item.model);
  j["state"] = item.state;
  j["accepted_at"] = rfc3339_utc(item.accepted_at);
  if (item.finished_at) {
    j["finished_at"] = rfc3339_utc(*item.finished_at);
    // The wall clock may be set back while a message runs: accepted at 5000 and finished at 4200
    // gives 0, not -800.
    j["duration_ms"] = std::max<std::int64_t>(0, *item.finished_at - item.accepted_at);
  } else {
    j["finished_at"] = nullptr;
    j["duration_ms"] = nullptr;
  }
  if (item.usage) {
    j["usage"] = {{"input_tokens", opt_json(item.usage->input_tokens)},
                  {"output_tokens", opt_json(item.usage->output_tokens)},
                  {"cost_usd", opt_json(item.usage->cost_usd)}};
  } else {
    j["usage"] = nullptr;
  }
  return j;
}

nlohmann::json history_reply_json(const std::vector<HistoryItem>& items) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& item : items) list.push_back(history_item_json(item));
  return {{"items", std::move(list)}, {"success", true}};
}

}  // namespace vrr::journal
