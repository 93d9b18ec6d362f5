#include "mcp/mcp_texts.hpp"

#include "mcp/configure.hpp"

#include <gtest/gtest.h>

namespace vrr::mcp {
namespace {

TEST(McpTexts, SkipNotesSayWhyAndCarryTheMark) {
  const std::pair<WorkspaceRefusal, std::string> cases[] = {
      {WorkspaceRefusal::LinksOutside,
       "⚠️ Claude Code Workspace (.mcp.json): skipped, it links outside the working folder"},
      {WorkspaceRefusal::NotOwned,
       "⚠️ Claude Code Workspace (.mcp.json): skipped, the file is not owned by you"},
  };
  for (const auto& [why, note] : cases) {
    EXPECT_EQ(workspace_skip_note("Claude Code Workspace (.mcp.json)", why), note);
    EXPECT_TRUE(is_skip_note(note));
  }
}

}  // namespace
}  // namespace vrr::mcp
