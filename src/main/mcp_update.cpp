#include "main/mcp_update.hpp"

namespace vrr::app {

// The MCP configuration writer is not part of the program yet; once it is, this calls its
// configure-all operation with the same three values and returns the files it wrote.
Task<std::vector<std::string>> update_mcp_entries(std::string, std::string, std::string) {
  co_return std::vector<std::string>{};
}

}  // namespace vrr::app
