#pragma once
// GET /api/usage: what the engines reported using today and this month, summed from the
// journal (nothing is estimated for answers whose engine told nothing). Behind the dashboard
// token like the rest of /api/.

#include "journal/journal_writer.hpp"
#include "providers/usage.hpp"
#include "web/route_table.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vrr::web {

// {"answers","cost_usd","input_tokens","output_tokens"}; the cost is null when no answer
// reported one.
nlohmann::json usage_totals_json(const journal::UsageTotals& totals);
// {"success":true,"day":{...},"month":{...}}, or {"success":false,"error":...} without a
// report (the journal is off or unreadable).
std::string usage_report_body(const std::optional<journal::UsageReport>& report);
// One answer's usage for its live event: only the figures the engine reported, keys in
// ascending order.
nlohmann::ordered_json answer_usage_json(const providers::Usage& usage);

// GET /api/usage; without a journal the reply says so.
void add_usage_routes(RouteTable& table);

}  // namespace vrr::web
