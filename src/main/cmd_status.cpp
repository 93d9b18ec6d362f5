// `status`: the configuration, the engines that can be used here, and how to get an AI tool.

#include "main/commands.hpp"
#include "main/status_texts.hpp"
#include "providers/factory.hpp"

#include <iostream>

namespace vrr::app {

Task<Status> cmd_status(AppConfig config) {
  StatusFacts facts;
  const auto& adapters = status_adapters();
  for (std::size_t i = 0; i < adapters.size(); ++i) {
    auto engine = providers::create_provider_with_config(adapters[i].engine, config);
    facts.available[i] = co_await engine->is_available();
  }
  // The folder-access restriction exists only on macOS, which this build does not target.
  std::cout << status_report(config, facts) << std::flush;
  co_return Status{};
}

}  // namespace vrr::app
