/*
 * Picks the MCP address by falling through three choices: the override, the local address, the
 * hosted one.
 */
#include "mcp/mcp_entry.hpp"

#include "util/env.hpp"
#include "util/strings.hpp"

namespace vrr::mcp {

std::string mcp_server_url(std::string_view api_url,
                           const std::optional<std::string>& override_url) {
  if (auto given = non_blank(override_url)) return *given;
  std::string lower = to_lower_ascii(api_url);
  if (lower.find("://localhost") != std::string::npos ||
      lower.find("://127.0.0.1") != std::string::npos) {
    return std::string(kLocalMcpUrl);
  }
  return std::string(kHostedMcpUrl);
}

std::string mcp_server_url(std::string_view api_url) {
  return mcp_server_url(api_url, get_env("VONTARI_MCP_URL"));
}

}  // namespace vrr::mcp
