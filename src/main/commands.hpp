#pragma once
// The front-end of each sub-command. Each runs on the runtime, works on its own copy of the
// configuration loaded at start-up, prints its report and returns success or the error that
// ends the process with status 1.

#include "config/app_config.hpp"
#include "util/async.hpp"
#include "util/error.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vrr::app {

struct UiOptions {
  std::uint16_t port = 3721;
  bool no_open = false;
  bool background = false;
};

struct LoginOptions {
  std::optional<std::string> email;
  std::optional<std::string> password;
  std::optional<std::string> api_key;
  std::optional<std::string> api_secret;
};

struct BridgeOptions {
  std::optional<std::string> provider;
  std::optional<std::string> model;
  std::string label = "cli";
  bool auto_approve = false;
};

struct RunOptions {
  std::string prompt;
  std::optional<std::string> provider;
  std::optional<std::string> model;
};

struct UpdateOptions {
  bool check = false;
  std::optional<std::string> url;
};

struct ServiceInstallOptions {
  std::optional<std::string> provider;
  std::optional<std::string> model;
};

struct HistoryOptions {
  std::optional<std::string> room;
  std::optional<std::string> search;
  int limit = 50;
  bool json = false;
};

enum class ServiceAction { Uninstall, Status, Start, Stop, Restart };

Task<Status> cmd_ui(AppConfig config, UiOptions options);
Task<Status> cmd_login(AppConfig config, LoginOptions options);
Task<Status> cmd_setup(AppConfig config);
Task<Status> cmd_mcp(AppConfig config);
Task<Status> cmd_bridge(AppConfig config, BridgeOptions options);
Task<Status> cmd_run(AppConfig config, RunOptions options);
Task<Status> cmd_status(AppConfig config);
Task<Status> cmd_history(AppConfig config, HistoryOptions options);
Task<Status> cmd_update(AppConfig config, UpdateOptions options);
Task<Status> cmd_service_install(AppConfig config, ServiceInstallOptions options);
Task<Status> cmd_service(AppConfig config, ServiceAction action);

}  // namespace vrr::app
