#pragma once
// Logging: one spdlog logger per module, all writing through the same standard-output sink.
// Lines carry the time, the level, the module path and the message.

#include <spdlog/spdlog.h>

#include <memory>
#include <string_view>

namespace vrr::log {

// Sets up the shared sink: filter from VONTARI_LOG (spdlog's level names, or
// "module=level" pairs separated by commas), default "info"; colours unless NO_COLOR is set.
void init();

// The logger for a module path such as "vontari_ro_rirado::signalr". Safe before init().
std::shared_ptr<spdlog::logger> get(std::string_view module);

}  // namespace vrr::log
