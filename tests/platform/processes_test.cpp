#include "platform/processes.hpp"

#include "fakes/process_state.hpp"
#include "fakes/test_env.hpp"
#include "platform/platform.hpp"
#include "util/files.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <random>
#include <thread>

namespace vrr::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Polls every 20 ms. The call after the deadline decides, so a condition that came true during the
// last sleep still counts, and a limit of zero still tests once.
template <class Pred>
bool wait_until(Pred pred, std::chrono::milliseconds limit = 5s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return pred();
}

TEST(ShQuote, SurvivesTheShell) {
  for (std::string text : {"plain", "a b", "o'neil", "'; rm -rf / #", "$HOME `id` \\ \"", ""}) {
    ProgramRequest r;
    r.program = "sh";
    // printf %s adds no newline, so the output must equal the text byte for byte.
    r.args = {"-c", "printf %s " + sh_quote(text)};
    auto out = run_program(r);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->out, text);
  }
}

TEST(LaunchDetached, StartsInANewSessionWritesTheLogAndIsFoundByName) {
  test::TempDir dir("vrr-launch");
  // A private copy of sleep under a name of its own, in an awkward folder.
  fs::path folder = dir.path() / "it's here";
  fs::create_directories(folder);
  std::random_device rd;
  fs::path exe = folder / ("vrr-sleep-" + std::to_string(rd()));
  fs::copy_file(*find_on_path("sleep"), exe);

  DetachedLaunch l;
  l.program = exe.string();
  l.args = {"30", "1"};
  auto pid = launch_detached(l);
  ASSERT_TRUE(pid) << pid.error().report();
  EXPECT_TRUE(process_running(*pid));
  EXPECT_NE(::getsid(static_cast<pid_t>(*pid)), ::getsid(0));
  auto found = find_user_processes(exe.filename().string());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].pid, *pid);
  EXPECT_EQ(found[0].executable, exe);
  EXPECT_EQ(found[0].args, l.args);

  // A replaced file still identifies its running process, under its path.
  fs::remove(exe);
  found = find_user_processes(exe.filename().string());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].executable, exe);

  // This process is never ended; the other one is.
  EXPECT_EQ(end_processes({*pid, static_cast<long>(::getpid())}, 2s), 1);
  EXPECT_TRUE(wait_until([&] { return !process_running(*pid); }));
  EXPECT_TRUE(find_user_processes(exe.filename().string()).empty());

  // Output goes to the given file.
  DetachedLaunch echo;
  echo.program = "sh";
  echo.args = {"-c", "echo out; echo err >&2"};
  echo.stdout_file = dir.path() / "out.log";
  echo.stderr_file = dir.path() / "err.log";
  ASSERT_TRUE(launch_detached(echo));
  EXPECT_TRUE(wait_until([&] { return read_file(dir.path() / "err.log") == "err\n"; }));
  EXPECT_EQ(read_file(dir.path() / "out.log"), "out\n");
}

TEST(LaunchDetached, ReportsAProgramThatCannotStart) {
  DetachedLaunch missing;
  missing.program = "vrr-no-such-program-here";
  EXPECT_FALSE(launch_detached(missing));
  DetachedLaunch not_exec;
  not_exec.program = "/etc/hostname";
  auto r = launch_detached(not_exec);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().report().find("could not start /etc/hostname"), std::string::npos);
}

TEST(EndProcesses, KillsWhatIgnoresTheRequestAfterTheGracePeriod) {
  DetachedLaunch stubborn;
  stubborn.program = "sh";
  // sh ignores TERM and its loop never ends, so only a stronger signal stops it.
  stubborn.args = {"-c", "trap '' TERM; while :; do sleep 1; done"};
  auto pid = launch_detached(stubborn);
  ASSERT_TRUE(pid);
  // A TERM sent before sh runs trap would end it at once and leave the forced kill untested.
  std::this_thread::sleep_for(200ms);  // the trap is set
  EXPECT_EQ(end_processes({*pid}, 300ms), 1);
  EXPECT_TRUE(wait_until([&] { return !process_running(*pid); }));
}

}  // namespace
}  // namespace vrr::platform
