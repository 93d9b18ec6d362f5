/*
 * Passes the credentials and URL on to mcp::configure_all_mcp and returns its labels, so callers
 * need not include the MCP configuration header.
 */
#include "signalr/mcp_hook.hpp"

#include "mcp/configure.hpp"

namespace vrr::signalr {

std::vector<std::string> resync_mcp_after_credentials_change(const std::string& api_key,
                                                             const std::string& api_secret,
                                                             const std::string& api_url) {
  return mcp::configure_all_mcp(api_key, api_secret, api_url);
}

}  // namespace vrr::signalr
