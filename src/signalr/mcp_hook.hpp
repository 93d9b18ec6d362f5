#pragma once
// Where the bridge asks for the AI tools' MCP entries to be rewritten after the stored
// credentials changed.

#include <string>
#include <vector>

namespace vrr::signalr {

// Labels of the tools whose entries were updated.
std::vector<std::string> resync_mcp_after_credentials_change(const std::string& api_key,
                                                             const std::string& api_secret,
                                                             const std::string& api_url);

}  // namespace vrr::signalr
