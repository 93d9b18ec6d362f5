#include "bridge/resource_shortage.hpp"

#include "util/strings.hpp"

#include <algorithm>
#include <array>

namespace vrr::bridge {

namespace {
constexpr std::array<std::string_view, 3> kShortages = {
    "too many open files", "no buffer space available", "cannot allocate memory"};
}  // namespace

bool names_resource_shortage(std::string_view text) {
  const std::string lower = to_lower_ascii(text);
  return std::any_of(kShortages.begin(), kShortages.end(),
                     [&](std::string_view s) { return lower.find(s) != std::string::npos; });
}

bool is_resource_shortage(const Error& error) {
  return names_resource_shortage(error.full_text());
}

bool engine_start_short_of_resources(const providers::ProviderOutput& output) {
  if (output.success) return false;
  const std::string_view content = output.content;
  const bool start_failed = content.starts_with("Failed to execute command: ") ||
                            content.starts_with("Failed to spawn '");
  return start_failed && names_resource_shortage(content);
}

std::chrono::milliseconds shortage_wait(const std::vector<std::chrono::milliseconds>& waits,
                                        std::size_t attempt) {
  if (waits.empty()) return std::chrono::seconds(1);
  return waits[std::min(attempt, waits.size() - 1)];
}

}  // namespace vrr::bridge
