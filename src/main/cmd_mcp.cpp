// `mcp`: writes the service's MCP server entry into the AI tools' settings.

#include "main/commands.hpp"
#include "main/mcp_front.hpp"
#include "main/mcp_texts.hpp"
#include "mcp/configure.hpp"

#include <iostream>

namespace vrr::app {

void sync_mcp_configs(const AppConfig& config) {
  const Lang lang = lang_from_opt(config.language);
  if (!config.api_key || !config.api_secret) {
    std::cout << texts::mcp_no_credentials(lang) << std::flush;
    return;
  }
  std::cout << texts::mcp_heading(lang) << std::flush;
  const std::vector<std::string> configured =
      mcp::configure_all_mcp(*config.api_key, *config.api_secret, config.api_url);
  bool any = false;
  for (const std::string& label : configured) {
    if (mcp::is_skip_note(label)) {
      std::cout << texts::mcp_skipped(label);
      continue;
    }
    any = true;
    std::cout << texts::mcp_configured(label);
  }
  std::cout << texts::mcp_summary(lang, any) << std::flush;
}

// sync_mcp_configs returns nothing, so the command ends with success even when the credentials are
// missing or no file was configured.
Task<Status> cmd_mcp(AppConfig config) {
  sync_mcp_configs(config);
  co_return Status{};
}

}  // namespace vrr::app
