#pragma once
// How the long-running commands (`ui`, `bridge`) end when the process is asked to stop
// (SIGINT, SIGTERM): the steps run in order, each awaited, before the command returns and the
// runtime is torn down.

#include "util/async.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vrr::app {

class ShutdownSteps {
 public:
  using Step = std::function<Task<void>()>;
  void add(std::string name, Step step);
  // Runs every step in the order added; a step that throws does not stop the others.
  Task<void> run();

 private:
  std::vector<std::pair<std::string, Step>> steps_;
};

// Steps every long-running command takes after its own (the command's server and bridge have
// stopped by then). Add process-wide clean-up here.
void add_common_shutdown_steps(ShutdownSteps& steps);

// Completes when the process receives SIGINT or SIGTERM, or when `stop` (when given) fires.
Task<void> wait_for_stop_request(std::shared_ptr<CancelSignal> stop = nullptr);

}  // namespace vrr::app
