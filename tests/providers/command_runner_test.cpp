/*
 * Tests how external tools are run: output is captured up to a cap, input is fed, and the process
 * group is ended on a time-out, on cancellation or when the run is destroyed. The buffer, exit
 * status and limit parsing are checked as plain values. The other tests start real shell scripts
 * through the fixture's blocking run helper or a runtime of their own. Scripts that leave a
 * background process write its pid to a file, and the test polls that file and then the process
 * itself, since both change outside its control.
 */
#include "providers/command_runner.hpp"
#include "fakes/process_state.hpp"
#include "providers/cli_engine_common.hpp"
#include "providers/process_groups.hpp"
#include "temp_home.hpp"
#include "util/runtime.hpp"
#include "util/timeout.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <thread>

namespace vrr::providers {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

// ---- the bounded buffer ----

TEST(BoundedBuffer, CutsAtTheCapAndMarksOnce) {
  struct Case {
    std::vector<std::size_t> chunks;
    std::size_t kept;
    bool truncated;
  };
  // The cap counts payload only, and the marker comes on top. Four chunks of 8 keep 16 bytes and
  // add one marker of 25, 41 bytes in total, however many chunks follow.
  const Case cases[] = {
      {{10, 6}, 16, false},      // exactly at the cap
      {{17}, 16, true},          // one byte over in one chunk
      {{16, 1}, 16, true},       // one byte over in a second chunk
      {{8, 8, 8, 8}, 16, true},  // further chunks are swallowed
      {{0}, 0, false},
  };
  for (const auto& c : cases) {
    BoundedBuffer buf(16);
    for (std::size_t n : c.chunks) buf.append(std::string(n, 'x'));
    std::string expected(c.kept, 'x');
    if (c.truncated) expected += kTruncationMarker;
    EXPECT_EQ(buf.data(), expected);
    EXPECT_EQ(buf.truncated(), c.truncated);
  }
  EXPECT_EQ(kTruncationMarker.size(), 25u);
}

// A status holds either an exit code or a signal. A signal death has no code and is never a
// success, so callers must not expect code() to have a value.
TEST(ExitStatus, RendersThePlatformText) {
  EXPECT_EQ(ExitStatus::from_code(3).to_string(), "exit status: 3");
  EXPECT_EQ(ExitStatus::from_signal(SIGKILL).to_string(), "signal: 9 (SIGKILL)");
  EXPECT_TRUE(ExitStatus::from_code(0).success());
  EXPECT_FALSE(ExitStatus::from_signal(SIGTERM).success());
  EXPECT_EQ(ExitStatus::from_code(3).code(), 3);
  EXPECT_EQ(ExitStatus::from_signal(SIGTERM).code(), std::nullopt);
}

// ---- real children ----

CommandSpec sh(std::string script) {
  CommandSpec c;
  c.program = "sh";
  // The script is a single argument, so its quotes, redirections and "&" are read by the shell and
  // not by the runner.
  c.args = {"-c", std::move(script)};
  return c;
}

using test::process_alive;

// A killed process does not vanish at once, so this polls every 20 ms. The check after the loop
// catches a death during the last sleep.
bool dies_within(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (!process_alive(pid)) return true;
    std::this_thread::sleep_for(20ms);
  }
  return !process_alive(pid);
}

std::optional<pid_t> wait_for_pid_file(const std::filesystem::path& file) {
  // Tries for about 5 seconds (250 times 20 ms). The file is reopened each time, because it may
  // not exist yet or may still be empty; either way the read fails and the loop goes on.
  for (int i = 0; i < 250; ++i) {
    std::ifstream in(file);
    pid_t pid = 0;
    if (in >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

class CommandRunnerTest : public ::testing::Test {
 protected:
  Result<BoundedCommandOutput> run(
      CommandSpec c, std::optional<std::string> input = std::nullopt,
      std::optional<std::chrono::steady_clock::duration> timeout = std::nullopt) {
    // Blocks the test thread until the run ends, which lets the tests read as plain sequential
    // code. The outer optional always holds a value here, so it is dereferenced directly.
    return *rt_.block_on([](CommandSpec c, std::optional<std::string> in,
                            std::optional<std::chrono::steady_clock::duration> t)
                             -> Task<std::optional<Result<BoundedCommandOutput>>> {
      co_return co_await run_command_bounded(std::move(c), std::move(in), t);
    }(std::move(c), std::move(input), timeout));
  }

  Runtime rt_{2};
  test_support::TempDir dir_;
};

TEST_F(CommandRunnerTest, CollectsBothStreamsAndTheExitStatus) {
  auto r = run(sh("printf out; printf err >&2; exit 3"));
  ASSERT_TRUE(r.ok()) << r.error().full_text();
  EXPECT_EQ(r->stdout_bytes, "out");
  EXPECT_EQ(r->stderr_bytes, "err");
  EXPECT_EQ(r->status, ExitStatus::from_code(3));

  // The shell kills itself. Death by a signal is a normal outcome carried in the status, not an
  // error of the run.
  auto killed = run(sh("kill -9 $$"));
  ASSERT_TRUE(killed.ok());
  EXPECT_EQ(killed->status.to_string(), "signal: 9 (SIGKILL)");
}

TEST_F(CommandRunnerTest, CapsEachStreamAtTheLimit) {
  struct Case {
    std::size_t bytes;
    bool truncated;
  };
  // The cap is 524,288 bytes: exactly that many pass uncut, and one more adds the marker. The
  // runner has to go on reading after the cut, or the writer would block or fail and the script
  // might not reach its own exit 7.
  for (const Case c : {Case{524'288, false}, Case{524'289, true}, Case{1'000'000, true}}) {
    auto r = run(sh("head -c " + std::to_string(c.bytes) + " /dev/zero | tr '\\0' a; exit 7"));
    ASSERT_TRUE(r.ok()) << r.error().full_text();
    std::string expected(std::min(c.bytes, kOutputCap), 'a');
    if (c.truncated) expected += kTruncationMarker;
    EXPECT_EQ(r->stdout_bytes.size(), expected.size()) << c.bytes;
    // Wrapped in EXPECT_TRUE so that a mismatch does not print half a megabyte of text.
    EXPECT_TRUE(r->stdout_bytes == expected) << c.bytes;
    EXPECT_EQ(r->status.code(), 7) << "the real exit status survives the cut";
  }
}

TEST_F(CommandRunnerTest, DrainsBothFloodingStreamsWithoutDeadlock) {
  // Each stream carries far more than a pipe holds. The shell keeps standard output open until the
  // background writer is done, so a runner that read standard output to its end first would wait
  // forever on a writer blocked on standard error. Both must be drained together.
  auto r = run(sh("head -c 3000000 /dev/zero >&2 & head -c 3000000 /dev/zero; wait"));
  ASSERT_TRUE(r.ok()) << r.error().full_text();
  EXPECT_EQ(r->stdout_bytes.size(), kOutputCap + kTruncationMarker.size());
  EXPECT_EQ(r->stderr_bytes.size(), kOutputCap + kTruncationMarker.size());
  EXPECT_TRUE(r->status.success());
}

TEST_F(CommandRunnerTest, FeedsInputAndClosesIt) {
  // cat ends only at end of input, so the run returning at all shows that the pipe was closed
  // after the text was written.
  auto echoed = run(sh("cat"), std::string("hello\nworld"));
  ASSERT_TRUE(echoed.ok());
  EXPECT_EQ(echoed->stdout_bytes, "hello\nworld");

  auto empty = run(sh("cat; echo done"), std::string());
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->stdout_bytes, "done\n");

  // Without input, standard input is the null device rather than the runner's own.
  auto none = run(sh("cat; echo done"));
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none->stdout_bytes, "done\n");
}

TEST_F(CommandRunnerTest, AChildThatIgnoresItsInputIsNotAnError) {
  // Four million characters do not fit in the pipe, and the child exits without reading them. The
  // write is cut short by the closed pipe, and the run must still report the child's own output
  // and status.
  auto r = run(sh("echo ignored; exit 0"), std::string(4'000'000, 'x'));
  ASSERT_TRUE(r.ok()) << r.error().full_text();
  EXPECT_EQ(r->stdout_bytes, "ignored\n");
  EXPECT_TRUE(r->status.success());
}

TEST_F(CommandRunnerTest, AppliesEnvironmentAndWorkingFolder) {
  test_support::ScopedEnv inherited("VRR_RUNNER_INHERITED", "kept");
  test_support::ScopedEnv removed("VRR_RUNNER_REMOVED", "present");
  // The form "${NAME-unset}" prints "unset" only if the variable does not exist. One that was
  // merely emptied would print nothing, so this tells removal from clearing.
  auto c =
      sh("printf '%s|%s|%s|' \"$VRR_RUNNER_INHERITED\" \"$VRR_RUNNER_SET\" "
         "\"${VRR_RUNNER_REMOVED-unset}\"; pwd");
  // The second value for the same name replaces the first.
  c.set_env("VRR_RUNNER_SET", "first").set_env("VRR_RUNNER_SET", "second");
  c.unset_env("VRR_RUNNER_REMOVED");
  c.working_dir = dir_.str();
  auto r = run(c);
  ASSERT_TRUE(r.ok()) << r.error().full_text();
  // Symbolic links are resolved so that the path matches the one pwd prints, even if the temporary
  // folder is reached through a link.
  auto canonical = std::filesystem::canonical(dir_.path()).string();
  EXPECT_EQ(r->stdout_bytes, "kept|second|unset|" + canonical + "\n");
}

TEST_F(CommandRunnerTest, ChildrenInheritOnlyTheStandardStreams) {
  // A descriptor the runner opened without close-on-exec (a listening socket, say) must not
  // leak into a tool that may outlive the runner.
  const int opened = ::open("/dev/null", O_RDONLY);
  // F_DUPFD returns the lowest free number from 50 up and leaves close-on-exec off, so this
  // descriptor would survive into the child unless the runner closes it there.
  const int leaked = ::fcntl(opened, F_DUPFD, 50);  // clear of whatever the shell opens itself
  ::close(opened);
  ASSERT_GE(leaked, 50);
  auto r = run(sh("for f in /proc/$$/fd/*; do printf '%s ' \"${f##*/}\"; done"));
  ::close(leaked);
  ASSERT_TRUE(r.ok());
  // The spaces on both sides make this match a whole number: a search for 50 must not hit 150.
  EXPECT_EQ(r->stdout_bytes.find(" " + std::to_string(leaked) + " "), std::string::npos)
      << r->stdout_bytes;
  // Only the beginning is fixed, since the shell may hold a further descriptor of its own while it
  // lists the folder.
  EXPECT_EQ(r->stdout_bytes.rfind("0 1 2 ", 0), 0u) << r->stdout_bytes;
}

TEST_F(CommandRunnerTest, StartFailuresAreReadableErrors) {
  CommandSpec missing;
  missing.program = "vrr-no-such-program-anywhere";
  // A program that cannot be started gives an error, not a result with a shell-like exit code, so
  // callers can tell it from a tool that ran and failed.
  auto r = run(missing);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), ErrorKind::NotFound);
  EXPECT_THAT(r.error().full_text(), HasSubstr("No such file or directory"));

  CommandSpec absolute;
  absolute.program = (dir_.path() / "missing").string();
  EXPECT_FALSE(run(absolute).ok());

  auto bad_dir = sh("true");
  bad_dir.working_dir = (dir_.path() / "no-such-folder").string();
  auto r2 = run(bad_dir);
  ASSERT_FALSE(r2.ok());
  EXPECT_THAT(r2.error().full_text(), HasSubstr("No such file or directory"));
}

TEST_F(CommandRunnerTest, TimeOutKillsTheWholeProcessGroup) {
  const auto pid_file = dir_.path() / "grandchild.pid";
  const auto started = std::chrono::steady_clock::now();
  // The shell waits for a background sleep, so killing the shell alone would leave that sleep
  // running. The output already written ("partial") is not returned: a time-out gives an error
  // only.
  auto r = run(sh("sleep 300 & echo $! > '" + pid_file.string() + "'; echo partial; wait"),
               std::nullopt, 1s);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), ErrorKind::TimedOut);
  EXPECT_EQ(r.error().message(), "Subprocess timed out after 1s");
  // The bound is loose for slow machines, yet far below the 300 seconds the sleep would take.
  EXPECT_LT(took, 10s);
  auto grandchild = wait_for_pid_file(pid_file);
  ASSERT_TRUE(grandchild);
  EXPECT_TRUE(dies_within(*grandchild, 5s));
}

TEST_F(CommandRunnerTest, TimeOutMessageNamesWholeSeconds) {
  // The limit is cut to whole seconds in the text, not rounded: 1500 ms reads "1s".
  auto r = run(sh("sleep 30"), std::nullopt, 1500ms);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "Subprocess timed out after 1s");
}

TEST_F(CommandRunnerTest, CancellingTheCallerKillsTheProcessGroup) {
  const auto pid_file = dir_.path() / "child.pid";
  auto c = sh("sleep 300 & echo $! > '" + pid_file.string() + "'; wait");
  // The caller gives up after a moment: its run is cancelled mid-way.
  Runtime rt(1);
  // The run itself has no limit here. The outer with_timeout gives up after 700 ms and yields no
  // value, so finished is false, and the cancelled run has to kill its group on the way out.
  bool finished = rt.block_on([](CommandSpec c) -> Task<bool> {
    auto r = co_await with_timeout(
        [](CommandSpec c) -> Task<int> {
          (void)co_await run_command_bounded(std::move(c));
          co_return 0;
        }(std::move(c)),
        700ms);
    co_return r.has_value();
  }(std::move(c)));
  EXPECT_FALSE(finished);
  auto grandchild = wait_for_pid_file(pid_file);
  ASSERT_TRUE(grandchild);
  EXPECT_TRUE(dies_within(*grandchild, 5s));
}

TEST_F(CommandRunnerTest, DestroyingAPendingRunKillsTheProcessGroup) {
  const auto pid_file = dir_.path() / "child.pid";
  {
    Runtime rt(1);
    // co_spawn returns at once and the lambda object is gone soon after, so the command is passed
    // as a parameter, which lives in the coroutine frame. A capture would dangle.
    boost::asio::co_spawn(
        rt.executor(),
        [](CommandSpec c) -> Task<void> {
          (void)co_await run_command_bounded(std::move(c));
        }(sh("sleep 300 & echo $! > '" + pid_file.string() + "'; wait")),
        boost::asio::detached);
    // The child must exist before the runtime is torn down; otherwise there would be nothing to
    // kill and nothing to check.
    ASSERT_TRUE(wait_for_pid_file(pid_file));
  }  // the runtime and every pending coroutine frame go away here
  auto grandchild = wait_for_pid_file(pid_file);
  ASSERT_TRUE(grandchild);
  EXPECT_TRUE(dies_within(*grandchild, 5s));
}

TEST_F(CommandRunnerTest, RunsConcurrently) {
  Runtime rt(1);
  auto results = rt.block_on([]() -> Task<std::vector<std::string>> {
    using namespace boost::asio::experimental::awaitable_operators;
    auto one = [](std::string word) -> Task<std::string> {
      auto r = co_await run_command_bounded(sh("sleep 0.3; echo " + word));
      // A failed run returns its error text, which then shows up in the comparison below.
      co_return r ? r->stdout_bytes : r.error().full_text();
    };
    // The results come in the order of the operands, whichever run ends first, so each word must
    // return to its own run.
    auto [a, b] = co_await (one("a") && one("b"));
    co_return std::vector<std::string>{a, b};
  }());
  EXPECT_EQ(results, (std::vector<std::string>{"a\n", "b\n"}));
}

TEST_F(CommandRunnerTest, AGrandchildHoldingTheOutputDoesNotHoldTheRun) {
  const auto pid_file = dir_.path() / "grandchild.pid";
  const auto started = std::chrono::steady_clock::now();
  // The tool exits at once; what it left in the background keeps its stdout open.
  auto r = run(sh("sleep 300 & echo $! > '" + pid_file.string() + "'; echo done; exit 3"));
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(r.ok()) << r.error().full_text();
  EXPECT_EQ(r->stdout_bytes, "done\n");
  EXPECT_EQ(r->status.code(), 3);
  EXPECT_LT(took, 10s);
  auto grandchild = wait_for_pid_file(pid_file);
  ASSERT_TRUE(grandchild);
  EXPECT_TRUE(dies_within(*grandchild, 5s));
  EXPECT_EQ(running_process_group_count(), 0u);
}

TEST_F(CommandRunnerTest, ADetachedGrandchildIsLeftAlone) {
  const auto pid_file = dir_.path() / "daemon.pid";
  // Started on purpose without the tool's pipes: not the run's to end.
  auto r = run(
      sh("sleep 5 >/dev/null 2>&1 </dev/null & echo $! > '" + pid_file.string() + "'; echo ok"));
  ASSERT_TRUE(r.ok());
  auto daemon = wait_for_pid_file(pid_file);
  ASSERT_TRUE(daemon);
  EXPECT_TRUE(test::process_alive(*daemon));
  ::kill(*daemon, SIGKILL);
}

TEST_F(CommandRunnerTest, EveryRunningGroupCanBeKilledAtOnce) {
  const auto a_file = dir_.path() / "a.pid";
  const auto b_file = dir_.path() / "b.pid";
  Runtime rt(2);
  auto started = [](CommandSpec c) -> Task<void> {
    (void)co_await run_command_bounded(std::move(c));
  };
  boost::asio::co_spawn(rt.executor(),
                        started(sh("sleep 300 & echo $! > '" + a_file.string() + "'; wait")),
                        boost::asio::detached);
  boost::asio::co_spawn(rt.executor(),
                        started(sh("sleep 300 & echo $! > '" + b_file.string() + "'; wait")),
                        boost::asio::detached);
  auto a = wait_for_pid_file(a_file);
  auto b = wait_for_pid_file(b_file);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(running_process_group_count(), 2u);
  EXPECT_EQ(kill_all_running_process_groups(), 2u);
  EXPECT_TRUE(dies_within(*a, 5s));
  EXPECT_TRUE(dies_within(*b, 5s));
  // The runs end with their children.
  for (int i = 0; i < 250 && running_process_group_count() != 0; ++i) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(running_process_group_count(), 0u);
}

TEST(AiRunTimeout, ThirtyMinutesUnlessSetZeroForNone) {
  using S = std::chrono::seconds;
  struct Case {
    std::optional<std::string> text;
    std::optional<S> limit;
  } cases[] = {
      {std::nullopt, S(1800)},
      {"", S(1800)},
      {"abc", S(1800)},
      {"-5", S(1800)},
      {"0", std::nullopt},
      {" 45 ", S(45)},
      {"2", S(2)},
      {"1.5", S(1800)},
      {"99999999999", S(365ll * 24 * 3600)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ai_run_timeout_from(c.text), c.limit) << c.text.value_or("<unset>");
  }
}

TEST_F(CommandRunnerTest, AToolRunStopsAtTheRunTimeLimit) {
  ::setenv("VONTARI_RUN_TIMEOUT_SECS", "1", 1);
  const auto fake_tool = dir_.path() / "slow-tool";
  {
    std::ofstream out(fake_tool);
    out << "#!/bin/sh\nsleep 300\n";
  }
  std::filesystem::permissions(fake_tool, std::filesystem::perms::owner_all);
  ExecutionContext ctx;
  ctx.room_id = "r1";
  ctx.prompt = "hello";
  ctx.workspace_dir = dir_.path().string();
  const auto started = std::chrono::steady_clock::now();
  auto r =
      *rt_.block_on([](std::string program,
                       ExecutionContext c) -> Task<std::optional<Result<BoundedCommandOutput>>> {
        co_return co_await run_tool_once(std::move(program), {}, c);
      }(fake_tool.string(), ctx));
  ::unsetenv("VONTARI_RUN_TIMEOUT_SECS");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "Subprocess timed out after 1s");
  // The engines answer with the runner's own time-out text.
  auto out =
      spawn_failure_output("claude", "Claude Code CLI", "Claude Code", r.error(), std::nullopt);
  EXPECT_EQ(out.content, "Subprocess timed out after 1s");
  EXPECT_FALSE(out.success);
}

}  // namespace
}  // namespace vrr::providers
