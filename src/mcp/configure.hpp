#pragma once
// Writing the service's MCP server entry into every AI tool's settings. Callers: the `mcp`
// and `setup` commands, the `bridge` and `ui` start, the bridge when the stored credentials
// change, and the dashboard after sign-in, an engine switch or an AI CLI installation.

#include "mcp/targets.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrr::mcp {

// Writes the entry (key and secret as headers, the MCP address from `api_url`) into each
// target in order and returns the labels of those now configured, written or already up to
// date. Never fails: a target that cannot be handled is left out of the list and its file
// as it was; a workspace file refused for its owner or its link is reported by a note in
// the list (see is_skip_note) instead of its label. Afterwards removes the entry earlier versions
// left in the Codex `mcp.json`. Synchronous file work; call it from the blocking pool in
// asynchronous code when that is convenient (it takes milliseconds).
std::vector<std::string> configure_all_mcp(const std::string& api_key,
                                           const std::string& api_secret,
                                           const std::string& api_url);

// Whether a line of the list above is a note about a skipped file rather than a label.
bool is_skip_note(std::string_view line);

// The same for explicit folders and MCP address override (tests).
std::vector<std::string> configure_mcp_targets(const McpLocations& where,
                                               const std::string& api_key,
                                               const std::string& api_secret,
                                               const std::string& api_url,
                                               const std::optional<std::string>& mcp_url_override);

}  // namespace vrr::mcp
