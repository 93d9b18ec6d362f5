#pragma once
// Logging: one spdlog logger per module, all writing through the same sink: standard output,
// or a background instance's log file.
// Lines carry the time, the level, the module path and the message.

#include "lib_src/fmt.hpp"

#include <spdlog/spdlog.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrr::log {

// Sets up the shared sink: filter from VONTARI_LOG, default "info"; colours unless NO_COLOR is
// set to a non-empty value. Loggers made before keep working and take the new levels.
void init();

// Where every logger's lines go from now on (the standard-output sink when null); the sink
// is given the line format.
void set_target(std::shared_ptr<spdlog::sinks::sink> sink);

// The logger for a module path such as "vontari_ro_rirado::signalr". Safe before init().
std::shared_ptr<spdlog::logger> get(std::string_view module);

// A parsed filter: comma-separated directives, each a level ("debug") or a module path and
// a level ("vontari_ro_rirado::web=debug"). A module directive covers the module and
// everything below it; the longest match wins; modules no directive covers use the bare
// level, else info.
struct Filter {
  std::optional<spdlog::level::level_enum> global;
  std::vector<std::pair<std::string, spdlog::level::level_enum>> modules;
};

// An optional value in log lines: Some("x") or None.
std::string debug_opt(const std::optional<std::string>& value);

// Nothing when any directive is not understood (the caller then uses "info").
std::optional<Filter> parse_filter(std::string_view text);
spdlog::level::level_enum level_for(const Filter& filter, std::string_view module);

}  // namespace vrr::log
