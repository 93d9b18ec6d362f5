#pragma once
// What an engine's tool said one run used: tokens read and written, and what it cost. Only
// figures the tool itself reported are kept; nothing is estimated.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>

namespace vrr::providers {

struct Usage {
  // Every token of the prompt the model read, cached ones included (a tool that counts cache
  // reads apart has them added here).
  std::optional<std::uint64_t> input_tokens;
  std::optional<std::uint64_t> output_tokens;
  std::optional<double> cost_usd;

  bool empty() const { return !input_tokens && !output_tokens && !cost_usd; }
  bool operator==(const Usage&) const = default;
};

// Larger figures for one answer are taken for a tool's fault and dropped.
inline constexpr std::uint64_t kMaxUsageTokens = 10'000'000'000ULL;
inline constexpr double kMaxUsageCostUsd = 100'000.0;

// A token count: a whole number from 0 to kMaxUsageTokens; nothing otherwise (absent, null,
// negative, fractional, text, too large).
std::optional<std::uint64_t> usage_token_count(const nlohmann::json* value);
// A cost: a finite number from 0 to kMaxUsageCostUsd; nothing otherwise.
std::optional<double> usage_cost(const nlohmann::json* value);

// Nothing when every figure is unknown.
std::optional<Usage> non_empty(Usage usage);

// The sum of the counts; unknown when any of them is unknown, or when the sum passes
// kMaxUsageTokens.
std::optional<std::uint64_t> add_counts(std::optional<std::uint64_t> a,
                                        std::optional<std::uint64_t> b);

}  // namespace vrr::providers
