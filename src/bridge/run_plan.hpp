#pragma once
// What an accepted message's run will be, decided before anything happens: the engine, model
// and working folder it runs with, and whether its sender may make it run at all.

#include "bridge/event_context.hpp"
#include "config/app_config.hpp"
#include "providers/engine.hpp"

#include <optional>
#include <string>

namespace vrr::bridge {

enum class RunRefusal {
  none,
  stranger,  // the sender is not on the allow-list
  shell,     // a shell command from someone not allowed to run one
};

struct RunPlan {
  Engine engine = kDefaultEngine;
  std::optional<std::string> model;
  std::optional<std::string> workspace;
  // The prompt runs in `sh`: the shell permission applies and attachment paths are quoted.
  bool in_shell = false;
  RunRefusal refusal = RunRefusal::none;
};

RunPlan plan_run(const EventContext& ev);

// The configuration the run's engine is made with: the event's, with the plan's engine and model.
AppConfig engine_config(const AppConfig& config, const RunPlan& plan);

}  // namespace vrr::bridge
