#pragma once
// The `ui` command: the dashboard and the bridge side by side in one process, with the parts
// that tests replace (stop request, browser, bridge timings, the other components) passed in.

#include "config/app_config.hpp"
#include "main/commands.hpp"
#include "bridge/bridge.hpp"
#include "util/async.hpp"
#include "util/error.hpp"
#include "web/dashboard_services.hpp"
#include "web/server.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vrr::app {

struct UiEnvironment {
  web::DashboardServices services;
  // Opens a URL or a local file in the browser.
  std::function<void(const std::string&)> open_browser;
  // Ends the command when fired; nothing: SIGINT or SIGTERM do.
  std::shared_ptr<CancelSignal> stop;
  // Told the server once it serves (tests learn the port and reach the bridge).
  std::function<void(std::shared_ptr<web::WebUiServer>, bridge::SignalRBridge)> on_ready;
  std::optional<bridge::BridgeSettings> bridge_settings;
  web::WebUiOptions server_options;
};

// The program's real components for the dashboard; wire new ones here.
web::DashboardServices wired_dashboard_services();

Task<Status> run_ui(AppConfig config, UiOptions options, UiEnvironment env);

}  // namespace vrr::app
