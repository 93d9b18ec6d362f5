#include "i18n/style.hpp"
#include "main/commands.hpp"
#include "main/run_front.hpp"

#include <iostream>

namespace vrr::app {

Task<Status> cmd_run(AppConfig config, RunOptions options) {
  // The same colour decision as every other command (terminal, NO_COLOR, CLICOLOR_FORCE).
  RunTerminal term{std::cout, std::cerr, style::enabled(), style::enabled()};
  co_return co_await run_one_off(std::move(config), std::move(options), term);
}

}  // namespace vrr::app
