/*
 * Resolves the language from a copy of the configuration fetched at each call.
 */
#include "web/dashboard_context.hpp"

namespace vrr::web {

Task<Lang> current_language(const DashboardContext& ctx) {
  AppConfig c = co_await ctx.config->get();
  co_return c.resolved_language();
}

}  // namespace vrr::web
