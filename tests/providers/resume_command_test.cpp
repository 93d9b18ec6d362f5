/*
 * Checks the shell command that resumes a saved session for each engine in the table, with plain,
 * padded, blank and quoted ids.
 */
#include "providers/resume_command.hpp"

#include <gtest/gtest.h>

namespace vrr::providers {
namespace {

TEST(ResumeCommand, PerEngine) {
  struct Case {
    const char* engine;
    const char* id;
    // Empty when the id is blank or the engine has no resume command, as with shell and local-api.
    std::optional<std::string> command;
  } cases[] = {
      {"claude-code", "3f2a-9c", "claude --resume 3f2a-9c"},
      {"codex", " th_1.2 ", "codex resume th_1.2"},
      {"antigravity", "conv-7", "agy --conversation conv-7"},
      {"claude-code", "a b'c", "claude --resume 'a b'\\''c'"},  // quoted for the shell
      {"claude-code", "  ", std::nullopt},
      {"shell", "x", std::nullopt},
      {"local-api", "x", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resume_command(c.engine, c.id), c.command) << c.engine << " " << c.id;
  }
}

}  // namespace
}  // namespace vrr::providers
