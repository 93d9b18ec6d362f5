/*
 * Turns the query string into a journal query, runs it through the context's history service and
 * answers with JSON. Parsing stops at the first bad parameter, and the service is then not asked.
 * Both kinds of failure carry an error text and success false.
 */
#include "web/history_routes.hpp"

#include "util/strings.hpp"
#include "web/access.hpp"
#include "web/api_json.hpp"
#include "web/web_log.hpp"

#include <algorithm>
#include <charconv>

namespace vrr::web {

namespace {

std::optional<std::string> form_param(std::string_view query, std::string_view name) {
  auto raw = query_param(query, name);
  if (!raw) return std::nullopt;
  // Plus signs become spaces before percent decoding, so an encoded plus survives: "a+b%2Bc" gives
  // "a b+c".
  std::replace(raw->begin(), raw->end(), '+', ' ');
  std::string value = percent_decode(*raw);
  if (value.empty()) return std::nullopt;
  return value;
}

Result<std::int64_t> positive_number(const std::string& text, std::string_view name) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed: "12x" stops at the "x" and fails, as do "0", "-5" and a
  // number too large for 64 bits.
  if (ec != std::errc() || end != text.data() + text.size() || value < 1) {
    return Error(std::string(name) + " must be a positive whole number", ErrorKind::InvalidData);
  }
  return value;
}

}  // namespace

Result<journal::HistoryQuery> parse_history_params(std::string_view query_string) {
  journal::HistoryQuery q;
  if (auto text = form_param(query_string, "q")) {
    // The length is taken after decoding, so "%41" counts as one byte.
    if (text->size() > kMaxHistoryText) {
      return Error("q is longer than " + std::to_string(kMaxHistoryText) + " bytes",
                   ErrorKind::InvalidData);
    }
    q.text = std::move(*text);
  }
  q.room_id = form_param(query_string, "room");
  if (auto limit = form_param(query_string, "limit")) {
    VRR_TRY(std::int64_t n, positive_number(*limit, "limit"));
    // The cap is applied in 64 bits before narrowing; cast first, 4294967297 would turn into 1.
    q.limit = static_cast<int>(std::min<std::int64_t>(n, journal::kHistoryMaxLimit));
  }
  if (auto before = form_param(query_string, "before")) {
    VRR_TRY(std::int64_t n, positive_number(*before, "before"));
    q.before = n;
  }
  return q;
}

namespace {

Task<Reply> get_history(const DashboardContext& ctx, const HttpRequest& request) {
  auto query = parse_history_params(request.query);
  if (!query) {
    co_return bad_request_json_reply(
        json_text(nlohmann::json{{"error", query.error().message()}, {"success", false}}));
  }
  auto items = co_await ctx.services.history(std::move(*query));
  if (!items) {
    logger()->warn("⚠️ History: {}", items.error().full_text());
    co_return object_reply(
        nlohmann::json{{"error", items.error().full_text()}, {"success", false}});
  }
  co_return object_reply(journal::history_reply_json(*items));
}

}  // namespace

void add_history_routes(RouteTable& table) {
  table.add({"GET", "/api/history", Access::Token, get_history});
}

}  // namespace vrr::web
