#pragma once
// GET /api/history: the journal's past messages for the live feed and its search box, behind
// the dashboard token like the rest of the API. Malformed parameters get 400 with the API's
// error object.

#include "journal/history.hpp"
#include "util/error.hpp"
#include "web/route_table.hpp"

#include <string_view>

namespace vrr::web {

// Longest accepted `q`, in bytes.
inline constexpr std::size_t kMaxHistoryText = 1000;

// The query of "q=&room=&limit=&before=" (form-encoded: "+" and "%XX"). Empty values count as
// absent; `limit` above the cap is lowered to it; a limit or `before` that is not a positive
// whole number, or a `q` that is too long, is an error naming the parameter.
Result<journal::HistoryQuery> parse_history_params(std::string_view query_string);

void add_history_routes(RouteTable& table);

}  // namespace vrr::web
