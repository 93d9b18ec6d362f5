#pragma once
// Which of the installable engines can run now, as the dashboard and the chat's engine list
// show it.

#include "config/app_config.hpp"
#include "providers/engine.hpp"
#include "util/async.hpp"

#include <array>

namespace vrr::providers {

// Whether the engine can run now; one that is always available is not asked.
Task<bool> is_engine_available(Engine engine, AppConfig config);

// Whether each engine of kCheckedEngines (Antigravity, Claude Code, Codex, the local API) is
// available with `config`, in that order. The checks (tool look-ups, an HTTP request) run at
// once; one that fails counts as unavailable.
static_assert(kCheckedEngines.size() == 4);
Task<std::array<bool, 4>> check_engines_available(AppConfig config);

}  // namespace vrr::providers
