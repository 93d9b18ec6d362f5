#include "bridge/run_plan.hpp"

#include "bridge/round_trip_texts.hpp"
#include "bridge/sender_access.hpp"

namespace vrr::bridge {

RunPlan plan_run(const EventContext& ev) {
  RunPlan plan;
  plan.engine = room_engine(ev.shell_like, ev.room_override, ev.config);
  plan.model = choose_model(ev.one_shot_model, ev.room_override, ev.config);
  plan.workspace = choose_workspace(ev.room_override, ev.config);
  plan.in_shell = ev.shell_like || engine_traits(plan.engine).runs_commands;
  if (!sender_permitted(ev.config.allowed_user_ids, ev.author_id, ev.text_author_id)) {
    plan.refusal = RunRefusal::stranger;
  } else if (plan.in_shell && !shell_permitted(ev.config, ev.author_id, ev.text_author_id)) {
    plan.refusal = RunRefusal::shell;
  }
  return plan;
}

AppConfig engine_config(const AppConfig& config, const RunPlan& plan) {
  AppConfig out = config;
  out.provider = std::string(engine_id(plan.engine));
  out.model = plan.model;
  return out;
}

}  // namespace vrr::bridge
