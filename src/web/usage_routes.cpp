#include "web/usage_routes.hpp"

namespace vrr::web {

nlohmann::json usage_totals_json(const journal::UsageTotals& totals) {
  nlohmann::json j;
  j["answers"] = totals.answers;
  j["input_tokens"] = totals.input_tokens;
  j["output_tokens"] = totals.output_tokens;
  j["cost_usd"] = totals.cost_usd ? nlohmann::json(*totals.cost_usd) : nlohmann::json();
  return j;
}

std::string usage_report_body(const std::optional<journal::UsageReport>& report) {
  nlohmann::json j;
  if (!report) {
    j["success"] = false;
    j["error"] = "The message journal is off or cannot be read.";
    return j.dump();
  }
  j["success"] = true;
  j["day"] = usage_totals_json(report->day);
  j["month"] = usage_totals_json(report->month);
  return j.dump();
}

nlohmann::ordered_json answer_usage_json(const providers::Usage& usage) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  if (usage.cost_usd) j["cost_usd"] = *usage.cost_usd;
  if (usage.input_tokens) j["input_tokens"] = *usage.input_tokens;
  if (usage.output_tokens) j["output_tokens"] = *usage.output_tokens;
  return j;
}

namespace {

Task<Reply> get_usage(const DashboardContext& ctx, const HttpRequest&) {
  std::optional<journal::UsageReport> report;
  if (ctx.journal) report = co_await ctx.journal->usage_report();
  co_return json_reply(usage_report_body(report));
}

}  // namespace

void add_usage_routes(RouteTable& table) {
  table.add({"GET", "/api/usage", Access::Token, get_usage});
}

}  // namespace vrr::web
