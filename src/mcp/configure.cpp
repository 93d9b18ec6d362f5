#include "mcp/configure.hpp"

#include "mcp/codex_toml.hpp"
#include "mcp/json_config.hpp"
#include "mcp/mcp_entry.hpp"
#include "mcp/mcp_texts.hpp"
#include "mcp/workspace_file.hpp"
#include "util/env.hpp"

#include <exception>

namespace vrr::mcp {

bool is_skip_note(std::string_view line) {
  return line.substr(0, kSkipNoteMark.size()) == kSkipNoteMark;
}

std::vector<std::string> configure_mcp_targets(const McpLocations& where,
                                               const std::string& api_key,
                                               const std::string& api_secret,
                                               const std::string& api_url,
                                               const std::optional<std::string>& mcp_url_override) {
  const McpEntry entry{mcp_server_url(api_url, mcp_url_override), api_key, api_secret};
  std::vector<std::string> configured;
  for (const McpTarget& target : mcp_targets(where)) {
    // The bridge and the dashboard call this from their loops: nothing may escape.
    try {
      if (!target.create_if_missing) {
        WorkspaceUpdate done = update_workspace_mcp_file(where.cwd, target, entry);
        if (done.configured) configured.push_back(target.label);
        if (done.note) configured.push_back(*done.note);
        continue;
      }
      Status done = target.format == TargetFormat::Toml
                        ? update_codex_config_file(target.file, entry)
                        : update_mcp_config_file(target.file, target.entry_name, target.style,
                                                 entry, target.create_if_missing);
      if (done) configured.push_back(target.label);
    } catch (const std::exception&) {
    }
  }
  try {
    remove_legacy_codex_entry(where.codex_dir());
  } catch (const std::exception&) {
  }
  return configured;
}

std::vector<std::string> configure_all_mcp(const std::string& api_key,
                                           const std::string& api_secret,
                                           const std::string& api_url) {
  return configure_mcp_targets(McpLocations::from_process(), api_key, api_secret, api_url,
                               get_env("VONTARI_MCP_URL"));
}

}  // namespace vrr::mcp
