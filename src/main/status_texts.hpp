#pragma once
// The `status` report: configuration, the engines and whether each is usable, and how to get an
// AI tool when none is installed. Text building only; the command gathers the facts.

#include "config/app_config.hpp"
#include "providers/engine.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrr::app {

struct StatusAdapter {
  std::string_view label;
  Engine engine;
};

// In report order: Antigravity, Claude Code, Codex, the local API, the shell.
const std::array<StatusAdapter, 5>& status_adapters();

struct StatusFacts {
  // One per entry of status_adapters(), in its order.
  std::array<bool, 5> available{};
  // Folders the system refuses to the runner (macOS privacy protection); nothing when there
  // is no such restriction.
  std::optional<std::vector<std::string>> restricted_paths;
};

std::string status_report(const AppConfig& config, const StatusFacts& facts);

// `text` followed by spaces up to `width` characters (never cut).
std::string pad_right(std::string_view text, std::size_t width);

}  // namespace vrr::app
