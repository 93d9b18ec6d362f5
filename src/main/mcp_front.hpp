#pragma once
// The `mcp` front-end, also run after a successful `login`.

#include "config/app_config.hpp"

namespace vrr::app {

// Writes the MCP entry into the AI tools' settings and reports each configured file; says
// what to do when the configuration has no API key and secret.
void sync_mcp_configs(const AppConfig& config);

}  // namespace vrr::app
