/*
 * Wraps the synchronous configure_all_mcp in a Task, so callers can co_await it; the work itself
 * never suspends.
 */
#include "main/mcp_update.hpp"

#include "mcp/configure.hpp"

namespace vrr::app {

Task<std::vector<std::string>> update_mcp_entries(std::string api_key, std::string api_secret,
                                                  std::string api_url) {
  co_return mcp::configure_all_mcp(api_key, api_secret, api_url);
}

}  // namespace vrr::app
