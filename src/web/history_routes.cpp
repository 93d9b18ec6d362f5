#include "web/history_routes.hpp"

#include "util/log.hpp"
#include "util/strings.hpp"
#include "web/access.hpp"

#include <algorithm>
#include <charconv>

namespace vrr::web {

namespace {

auto logger() {
  return log::get("vontari_ro_rirado::web");
}

std::optional<std::string> form_param(std::string_view query, std::string_view name) {
  auto raw = query_param(query, name);
  if (!raw) return std::nullopt;
  std::replace(raw->begin(), raw->end(), '+', ' ');
  std::string value = percent_decode(*raw);
  if (value.empty()) return std::nullopt;
  return value;
}

Result<std::int64_t> positive_number(const std::string& text, std::string_view name) {
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1) {
    return Error(std::string(name) + " must be a positive whole number", ErrorKind::InvalidData);
  }
  return value;
}

std::string dump(const nlohmann::json& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

Result<journal::HistoryQuery> parse_history_params(std::string_view query_string) {
  journal::HistoryQuery q;
  if (auto text = form_param(query_string, "q")) {
    if (text->size() > kMaxHistoryText) {
      return Error("q is longer than " + std::to_string(kMaxHistoryText) + " bytes",
                   ErrorKind::InvalidData);
    }
    q.text = std::move(*text);
  }
  q.room_id = form_param(query_string, "room");
  if (auto limit = form_param(query_string, "limit")) {
    VRR_TRY(std::int64_t n, positive_number(*limit, "limit"));
    q.limit = static_cast<int>(std::min<std::int64_t>(n, journal::kHistoryMaxLimit));
  }
  if (auto before = form_param(query_string, "before")) {
    VRR_TRY(std::int64_t n, positive_number(*before, "before"));
    q.before = n;
  }
  return q;
}

Task<std::optional<Reply>> handle_history_route(const DashboardServices& services,
                                                const HttpRequest& request) {
  if (request.method != "GET" || request.path != "/api/history") co_return std::nullopt;
  auto query = parse_history_params(request.query);
  if (!query) {
    co_return bad_request_json_reply(
        dump({{"error", query.error().message()}, {"success", false}}));
  }
  auto items = co_await services.history(std::move(*query));
  if (!items) {
    logger()->warn("⚠️ History: {}", items.error().full_text());
    co_return json_reply(dump({{"error", items.error().full_text()}, {"success", false}}));
  }
  co_return json_reply(dump(journal::history_reply_json(*items)));
}

}  // namespace vrr::web
