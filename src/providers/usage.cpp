#include "providers/usage.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace vrr::providers {

std::optional<std::uint64_t> usage_token_count(const nlohmann::json* value) {
  if (value == nullptr) return std::nullopt;
  std::uint64_t count = 0;
  if (value->is_number_unsigned()) {
    count = value->get<std::uint64_t>();
  } else if (value->is_number_integer()) {
    const std::int64_t signed_count = value->get<std::int64_t>();
    if (signed_count < 0) return std::nullopt;
    count = static_cast<std::uint64_t>(signed_count);
  } else if (value->is_number_float()) {
    // Some servers write counts as 12.0.
    const double d = value->get<double>();
    if (!std::isfinite(d) || d < 0 || d != std::floor(d) ||
        d > static_cast<double>(kMaxUsageTokens)) {
      return std::nullopt;
    }
    count = static_cast<std::uint64_t>(d);
  } else {
    return std::nullopt;
  }
  if (count > kMaxUsageTokens) return std::nullopt;
  return count;
}

std::optional<double> usage_cost(const nlohmann::json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  const double cost = value->get<double>();
  if (!std::isfinite(cost) || cost < 0 || cost > kMaxUsageCostUsd) return std::nullopt;
  return cost;
}

std::optional<Usage> non_empty(Usage usage) {
  if (usage.empty()) return std::nullopt;
  return usage;
}

std::optional<std::uint64_t> add_counts(std::optional<std::uint64_t> a,
                                        std::optional<std::uint64_t> b) {
  if (!a || !b) return std::nullopt;
  if (*a > kMaxUsageTokens - *b) return std::nullopt;
  return *a + *b;
}

}  // namespace vrr::providers
