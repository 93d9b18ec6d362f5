#pragma once
// What the dashboard asks of the runner's other components: MCP sync, the AI CLI installer,
// the autostart service, the updater and the journal. Each is a plain function value so that
// the program wires the real component in one place (src/main/ui_services.cpp) and tests put
// stand-ins in (tests/fakes/dashboard_stand_ins.hpp). Every member is set before the server
// starts.

#include "i18n/lang.hpp"
#include "journal/history.hpp"
#include "providers/installer.hpp"
#include "util/async.hpp"
#include "util/error.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vrr::web {

// A release newer than the running version, as the dashboard shows it.
struct UpdateOffer {
  std::string version;
  std::optional<std::string> changelog;
  // Where this platform's build of the release is downloaded from.
  std::optional<std::string> download_url;
};

struct DashboardServices {
  // Writes the service's MCP entry into the AI tools' settings; the labels of the tools done.
  std::function<Task<std::vector<std::string>>(std::string api_key, std::string api_secret,
                                               std::string api_url)>
      configure_all_mcp;

  // Installs an AI CLI and reports the outcome; never fails.
  std::function<Task<providers::CliInstallResult>(std::string provider, Lang lang)> install_ai_cli;
  // One member per AI CLI recipe, for the page's install hints.
  std::function<nlohmann::json(Lang lang)> install_guides_json;

  // Autostart registration.
  std::function<Task<bool>()> service_is_installed;
  std::function<Task<Status>(std::optional<std::string> provider, std::optional<std::string> model)>
      service_install;
  std::function<Task<Status>()> service_uninstall;
  // Restarts the runner, its dashboard again on `port` (the one this dashboard serves on).
  std::function<Task<Status>(std::uint16_t port)> schedule_self_restart;
  // Shows the executable in the file manager; its path.
  std::function<Task<Result<std::string>>()> reveal_executable;
  // The system permission record for the workspace (members sorted when written).
  std::function<Task<nlohmann::json>(std::optional<std::string> workspace_dir)> check_permissions;
  // Moves the process out of a folder it must not hold (after the workspace changed).
  std::function<void(const std::optional<std::string>& workspace_dir)> ensure_safe_process_cwd;

  // Self-update: a newer release or nothing; then replacing the executable (the new version).
  std::function<Task<Result<std::optional<UpdateOffer>>>(std::string api_url)> check_for_update;
  std::function<Task<Result<std::string>>(std::string download_url)> update_in_place;

  // The journal's past messages, read without holding up the event loop; none when the
  // journal is off.
  std::function<Task<Result<std::vector<journal::HistoryItem>>>(journal::HistoryQuery query)>
      history;
};

}  // namespace vrr::web
