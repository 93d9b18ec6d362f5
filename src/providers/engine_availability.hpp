#pragma once
// Which of the installable engines can run now, as the dashboard and the chat's engine list
// show it.

#include "config/app_config.hpp"
#include "util/async.hpp"

#include <array>
#include <string>
#include <string_view>

namespace vrr::providers {

// The engines checked, in the order of the answer; the shell engine needs nothing and is
// always available.
inline constexpr std::array<std::string_view, 4> kCheckedEngines{"antigravity", "claude-code",
                                                                 "codex", "local-api"};

// Whether the engine can run now; the shell engine always can.
Task<bool> is_engine_available(std::string name, AppConfig config);

// Whether each engine of kCheckedEngines is available with `config`. The checks (tool
// look-ups, an HTTP request) run at once; one that fails counts as unavailable.
Task<std::array<bool, 4>> check_engines_available(AppConfig config);

}  // namespace vrr::providers
