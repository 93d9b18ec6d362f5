#include "main/commands.hpp"
#include "main/run_front.hpp"
#include "util/env.hpp"

#include <iostream>

#include <unistd.h>

namespace vrr::app {

namespace {

// Colours only on a terminal, and never when NO_COLOR is set to something.
bool wants_color(int fd) {
  auto no_color = get_env("NO_COLOR");
  if (no_color && !no_color->empty()) return false;
  return ::isatty(fd) == 1;
}

}  // namespace

Task<Status> cmd_run(AppConfig config, RunOptions options) {
  RunTerminal term{std::cout, std::cerr, wants_color(STDOUT_FILENO), wants_color(STDERR_FILENO)};
  co_return co_await run_one_off(std::move(config), std::move(options), term);
}

}  // namespace vrr::app
