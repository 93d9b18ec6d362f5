// `setup`: the interactive setup wizard.

#include "main/commands.hpp"
#include "main/setup_wizard.hpp"

namespace vrr::app {

Task<Status> cmd_setup(AppConfig config) {
  co_return co_await run_setup(std::move(config));
}

}  // namespace vrr::app
