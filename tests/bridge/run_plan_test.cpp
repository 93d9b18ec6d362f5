#include "bridge/run_plan.hpp"

#include <gtest/gtest.h>

namespace vrr::bridge {
namespace {

TEST(RunPlan, EngineModelAndFolderComeFromTheMessageTheRoomAndTheConfiguration) {
  EventContext ev;
  ev.config.provider = "codex";
  ev.config.model = "cfg-model";
  ev.config.workspace_dir = "/cfg";
  ev.author_id = ev.text_author_id = "u1";
  RoomOverride room;
  room.provider = "claude";
  room.workspace_dir = "/room";
  ev.room_override = room;
  ev.one_shot_model = "gpt-5";

  const RunPlan plan = plan_run(ev);
  EXPECT_EQ(plan.engine, Engine::ClaudeCode);
  EXPECT_EQ(plan.model, "gpt-5");
  EXPECT_EQ(plan.workspace, "/room");
  EXPECT_FALSE(plan.in_shell);
  EXPECT_EQ(plan.refusal, RunRefusal::none);

  const AppConfig config = engine_config(ev.config, plan);
  EXPECT_EQ(config.provider, "claude-code");
  EXPECT_EQ(config.model, "gpt-5");
  EXPECT_EQ(config.workspace_dir, "/cfg");
}

TEST(RunPlan, WhoMayRunIt) {
  using Id = std::optional<std::string>;
  struct Case {
    const char* what;
    bool shell_like;
    std::string engine;  // the configured one
    std::vector<std::string> allowed;
    bool approve_shell;
    Id author;
    bool in_shell;
    RunRefusal refusal;
  } cases[] = {
      {"anyone, no list", false, "claude", {}, false, "u9", false, RunRefusal::none},
      {"listed", false, "claude", {"u1"}, false, "u1", false, RunRefusal::none},
      {"not listed", false, "claude", {"u1"}, false, "u2", false, RunRefusal::stranger},
      {"unknown author, list set", false, "claude", {"u1"}, false, {}, false, RunRefusal::stranger},
      {"shell without approval", true, "claude", {}, false, "u1", true, RunRefusal::shell},
      {"shell approved", true, "claude", {}, true, "u1", true, RunRefusal::none},
      // The room's engine is the shell: a plain message runs in it too.
      {"shell engine without approval", false, "shell", {}, false, "u1", true, RunRefusal::shell},
      {"shell engine approved", false, "shell", {}, true, "u1", true, RunRefusal::none},
      // The allow-list comes first: a stranger hears the stranger's refusal.
      {"stranger's shell command", true, "claude", {"u1"}, false, "u2", true, RunRefusal::stranger},
  };
  for (const Case& c : cases) {
    EventContext ev;
    ev.shell_like = c.shell_like;
    ev.config.provider = c.engine;
    ev.config.allowed_user_ids = c.allowed;
    ev.config.auto_approve_shell = c.approve_shell;
    ev.author_id = ev.text_author_id = c.author;
    const RunPlan plan = plan_run(ev);
    EXPECT_EQ(plan.in_shell, c.in_shell) << c.what;
    EXPECT_EQ(plan.refusal, c.refusal) << c.what;
  }
}

}  // namespace
}  // namespace vrr::bridge
