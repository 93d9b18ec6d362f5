#pragma once
// The one-off run: one prompt (or shell command) to one engine outside any chat room, the
// answer printed at the terminal.

#include "config/app_config.hpp"
#include "main/commands.hpp"
#include "util/async.hpp"
#include "util/error.hpp"

#include <ostream>
#include <string>

namespace vrr::app {

// Where the run writes, and whether each stream gets terminal colours.
struct RunTerminal {
  std::ostream& out;
  std::ostream& err;
  bool color_out = false;
  bool color_err = false;
};

// Only an error from the engine's execute is returned; an unsuccessful answer and an engine
// that is not installed are reported and count as success.
Task<Status> run_one_off(AppConfig config, RunOptions options, RunTerminal term);

}  // namespace vrr::app
