#pragma once
// The `bridge` command's offer to run the setup wizard when the chosen engine's tool is not
// found on this computer.

#include "config/app_config.hpp"
#include "util/async.hpp"
#include "util/error.hpp"

#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace vrr::app {

struct PreflightHooks {
  std::ostream& out;
  std::function<Task<std::optional<std::string>>()> read_line;
  std::function<Task<Status>(AppConfig)> run_setup;
  std::function<AppConfig()> load_config;
};

// Asks; on yes (an empty, ended or unreadable answer counts as yes) runs the wizard and
// continues with the configuration loaded afresh, keeping the watch label and shell approval
// given on the command line. On no the configuration in hand is returned unchanged. The
// wizard's error ends the command.
Task<Result<AppConfig>> offer_setup_wizard(AppConfig config, PreflightHooks hooks);
// At the process's terminal, with the real wizard and configuration.
Task<Result<AppConfig>> offer_setup_wizard(AppConfig config);

}  // namespace vrr::app
