#pragma once
// What every dashboard route is handed: the shared configuration and running flag, the other
// components, and what the server was started with.

#include "config/app_config.hpp"
#include "i18n/lang.hpp"
#include "util/async.hpp"
#include "web/dashboard_services.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace vrr::journal {
class JournalWriter;
}
namespace vrr::metrics {
class BridgeMetrics;
}

namespace vrr::web {

struct DashboardContext {
  std::shared_ptr<AsyncShared<AppConfig>> config;
  std::shared_ptr<AsyncShared<bool>> running_flag;
  DashboardServices services;
  std::uint16_t port = 0;   // the port the dashboard serves on
  std::string token;        // the dashboard token
  std::string page_policy;  // the page's Content-Security-Policy
  // What /healthz and /metrics report (never null).
  std::shared_ptr<metrics::BridgeMetrics> metrics;
  // The bridge's journal, which /api/usage sums; null when the journal is off.
  std::shared_ptr<journal::JournalWriter> journal;
};

// The language the configuration resolves to now.
Task<Lang> current_language(const DashboardContext& ctx);

}  // namespace vrr::web
