#pragma once
// Where the terminal commands ask for the service's MCP entry to be written into the AI tools'
// configuration files.

#include "util/async.hpp"

#include <string>
#include <vector>

namespace vrr::app {

// The configuration files written.
Task<std::vector<std::string>> update_mcp_entries(std::string api_key, std::string api_secret,
                                                  std::string api_url);

}  // namespace vrr::app
