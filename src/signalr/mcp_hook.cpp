#include "signalr/mcp_hook.hpp"

#include "util/log.hpp"

namespace vrr::signalr {

// The MCP configuration writer is not part of the program yet; once it is, this calls its
// configure-all operation with the same three values.
std::vector<std::string> resync_mcp_after_credentials_change(const std::string&, const std::string&,
                                                             const std::string&) {
  log::get("vontari_ro_rirado::signalr")->debug("MCP entries not re-synced: not available yet");
  return {};
}

}  // namespace vrr::signalr
