#pragma once
// The MCP server entry the runner writes into the AI tools' settings: which address the tools
// reach the service's MCP server at, and the AI Assistant's key and secret they send with it.

#include <optional>
#include <string>
#include <string_view>

namespace vrr::mcp {

// Where a locally running service serves MCP.
inline constexpr std::string_view kLocalMcpUrl = "http://127.0.0.1:3005/mcp";
// The hosted service's MCP endpoint.
inline constexpr std::string_view kHostedMcpUrl = "https://mcp.vontari.com/mcp";

struct McpEntry {
  std::string url;
  std::string api_key;
  std::string api_secret;
};

// The MCP address for a service URL: the override when it is given and not blank (trimmed),
// the local address for a service on localhost or 127.0.0.1, else the hosted one.
std::string mcp_server_url(std::string_view api_url,
                           const std::optional<std::string>& override_url);
// The same with the override taken from VONTARI_MCP_URL.
std::string mcp_server_url(std::string_view api_url);

}  // namespace vrr::mcp
