#pragma once
// The interactive setup wizard: pick the default engine from a numbered menu, install its tool
// when it is missing and the user agrees, save the choice, refresh the AI tools' MCP entries.
// Answers come from standard input; an ended or unreadable input counts as an empty answer.

#include "config/app_config.hpp"
#include "providers/installer.hpp"
#include "util/async.hpp"
#include "util/error.hpp"

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace vrr::app {

struct WizardEntry {
  std::string number;  // "1", "2", ...
  std::string label;
  std::string engine;
  // What the user can paste to install the tool; nothing for the shell.
  std::optional<std::string> install_command;
};

// The three AI tools in recipe order, then the local shell.
std::vector<WizardEntry> wizard_entries(Lang lang);

// What the wizard does besides talking; replaced in tests.
struct SetupActions {
  std::function<Task<bool>(std::string engine)> is_available;
  std::function<Task<providers::CliInstallResult>(std::string engine, Lang lang)> install;
  std::function<Status(const std::string& engine)> save_provider;
  // Writes the service's MCP entry into the AI tools' settings; the files written.
  std::function<std::vector<std::string>(const std::string& api_key, const std::string& api_secret,
                                         const std::string& api_url)>
      update_mcp;
};

// The real engines, installer, credentials file and MCP update.
SetupActions default_setup_actions();

struct SetupTerminal {
  std::ostream& out;
  std::ostream& err;
  std::function<Task<std::optional<std::string>>()> read_line;
};

// An invalid choice is reported and is not an error; only a failed save is.
Task<Status> run_setup(AppConfig config, SetupTerminal term, SetupActions actions);
// At the process's terminal with the real actions.
Task<Status> run_setup(AppConfig config);

}  // namespace vrr::app
