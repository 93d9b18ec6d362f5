/*
 * Checks how a prompt becomes a shell command, how the outcome of a run becomes answer text, and
 * the provider that does both while running real commands. The first two tests call plain
 * functions on fixed values; the fixture tests drive the provider through the shared runtime. A
 * command that fails or times out still gives an ok Result, with `success` false inside it, so the
 * tests check the two separately.
 */
#include "providers/shell.hpp"
#include "temp_home.hpp"
#include "util/runtime.hpp"

#include <gtest/gtest.h>

namespace vrr::providers {
namespace {

using namespace std::chrono_literals;

TEST(ShellCommand, ExtractsTheCommandText) {
  struct Case {
    std::string prompt, command;
  };
  // "$" works with or without a space after it, "shell:" works in the three spellings tried here,
  // and the remaining text is trimmed. Without its colon, "shell" is part of the command.
  const Case cases[] = {
      {"$ dir", "dir"},
      {"$ls -la  ", "ls -la"},
      {"SHELL: echo hi", "echo hi"},
      {"Shell:pwd", "pwd"},
      {"  echo hi  ", "echo hi"},
      {" $ echo not-a-prefix", "$ echo not-a-prefix"},  // the prefix must come first
      {"shell echo", "shell echo"},
      {"$", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_shell_command(c.prompt), c.command) << c.prompt;
}

TEST(ShellAnswer, BuildsTheAnswerTexts) {
  auto ok = shell_answer(BoundedCommandOutput{"out\n", "warn\n", ExitStatus::from_code(0)});
  EXPECT_EQ(ok, (ProviderOutput{true, "out\n", "Local Shell", std::nullopt}));

  // On success stderr is left out of the answer, even when stdout is empty.
  auto only_stderr = shell_answer(BoundedCommandOutput{"", "noise", ExitStatus::from_code(0)});
  EXPECT_TRUE(only_stderr.success);
  EXPECT_EQ(only_stderr.content, "");

  auto failed = shell_answer(BoundedCommandOutput{"o", "e", ExitStatus::from_code(3)});
  EXPECT_FALSE(failed.success);
  // The doubled words come from the label followed by the status's own text. Both stream sections
  // are kept even when empty, as the next case shows.
  EXPECT_EQ(failed.content, "Exit status: exit status: 3\nStdout:\no\nStderr:\ne");

  auto killed = shell_answer(BoundedCommandOutput{"", "", ExitStatus::from_signal(9)});
  EXPECT_EQ(killed.content, "Exit status: signal: 9 (SIGKILL)\nStdout:\n\nStderr:\n");

  // A run that ended in an error has no exit status, so the answer carries the error text instead
  // of the stream sections.
  auto timed_out = shell_answer(Error("Subprocess timed out after 120s", ErrorKind::TimedOut));
  EXPECT_EQ(timed_out, (ProviderOutput{false,
                                       "Failed to execute command: Subprocess timed out "
                                       "after 120s",
                                       "Local Shell", std::nullopt}));

  // The byte 0xFF cannot occur in UTF-8 and is replaced by U+FFFD, which is the three bytes EF BF
  // BD.
  auto lossy = shell_answer(BoundedCommandOutput{"a\xff", "", ExitStatus::from_code(0)});
  EXPECT_EQ(lossy.content, "a\xEF\xBF\xBD");
}

class ShellProviderTest : public test_support::TempHomeTest {
 protected:
  Result<ProviderOutput> execute(AiProvider& p, const ExecutionContext& ctx) {
    return *rt_.block_on(
        [](AiProvider& p, ExecutionContext ctx) -> Task<std::optional<Result<ProviderOutput>>> {
          // The coroutine owns its copy of the context but only refers to the provider, which
          // stays alive because block_on waits for the result.
          co_return co_await p.execute(ctx);
        }(p, ctx));
  }
  Runtime& rt_ = test_support::shared_runtime();
};

TEST_F(ShellProviderTest, RunsTheCommandInTheWorkspace) {
  ShellProvider shell;
  EXPECT_EQ(shell.name(), "shell");
  EXPECT_TRUE(rt_.block_on(shell.is_available()));

  ExecutionContext ctx;
  ctx.prompt = "$ echo hi";
  auto r = execute(shell, ctx);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, (ProviderOutput{true, "hi\n", "Local Shell", std::nullopt}));

  // Runs in the workspace, and is not handed the service credentials.
  ctx.prompt = "shell: pwd; echo \"${VONTARI_TOKEN-none}\"";
  // The `-none` form prints "none" only when the variable is unset, so even an empty token
  // variable would fail the check.
  ctx.workspace_dir = home_.str();
  ctx.token = "secret-token";
  r = execute(shell, ctx);
  ASSERT_TRUE(r.ok());
  // The path is resolved because pwd may report the real folder when the temporary one lies behind
  // a symbolic link.
  EXPECT_EQ(r->content, std::filesystem::canonical(home_.path()).string() + "\nnone\n");
}

TEST_F(ShellProviderTest, ReportsFailuresInTheAnswer) {
  ShellProvider shell;
  ExecutionContext ctx;
  // "out" already ends in a newline and the answer adds one before "Stderr:", hence the blank line
  // expected below.
  ctx.prompt = "echo out; echo err >&2; exit 3";
  auto r = execute(shell, ctx);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->success);
  EXPECT_EQ(r->content, "Exit status: exit status: 3\nStdout:\nout\n\nStderr:\nerr\n");

  // 127 is the shell's status for a command it cannot find, so this counts as a finished run, not
  // a failure to execute.
  ctx.prompt = "vrr-no-such-program-at-all";
  r = execute(shell, ctx);
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->success);
  EXPECT_NE(r->content.find("Exit status: exit status: 127"), std::string::npos) << r->content;
}

TEST_F(ShellProviderTest, KillsACommandThatRunsTooLong) {
  // The limit is far below the 30 seconds of sleep, and the message repeats the configured value.
  ShellProvider shell(1s);
  ExecutionContext ctx;
  ctx.prompt = "sleep 30";
  auto r = execute(shell, ctx);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->content, "Failed to execute command: Subprocess timed out after 1s");
  EXPECT_FALSE(r->success);
}

}  // namespace
}  // namespace vrr::providers
