// The engine's usage limit through the real binary: the fake `claude` reports the limit with a
// reset a few seconds ahead. The room is told once, the room's later message waits behind the
// held one, both are answered in order after the reset and no run is repeated; a bridge killed
// while the message waits answers it after the restart, once, without telling the room again;
// a /stop drops the waiting message.

#include "fakes/eventually.hpp"
#include "fakes/fake_hub.hpp"
#include "fakes/fake_vontari_service.hpp"
#include "fakes/test_env.hpp"
#include "fakes/tools/fake_tools.hpp"
#include "main/binary_runner.hpp"
#include "main/bridge_run.hpp"
#include "platform/processes.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

namespace vrr::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::eventually;
using vrr::testing::BackgroundRun;
using vrr::testing::BinaryRun;
using vrr::testing::comments_containing;

constexpr const char* kNotice = "usage limit is reached";

class UsageLimitWait : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(log_dir_); }

  // `bridge --provider claude` with the fake tools first on PATH, limited until `until`.
  BinaryRun bridge_run(std::chrono::sys_seconds until) {
    BinaryRun run = vrr::testing::shell_bridge_run(fake_, assistant_, home_.path(), "dev-limit");
    run.args = {"bridge", "--provider", "claude"};
    run.binary = binary_;
    run.timeout = 90s;
    const auto until_s = until.time_since_epoch().count();
    run.env["PATH"] = test::fake_tools_dir() + ":/usr/bin:/bin";
    run.env["FAKE_TOOL_MODE"] = "limit";
    run.env["FAKE_TOOL_LIMIT_UNTIL"] = std::to_string(until_s);
    run.env["FAKE_TOOL_KNOWN"] = "claude-new";
    run.env["FAKE_TOOL_LOG"] = log_dir_.string();
    return run;
  }

  void push(const std::string& id, const std::string& text) {
    vrr::testing::push_direct_message(hub_, "dm-1", id, text);
  }

  // Answers that hold `marker` and not `unless` (a later prompt carries the earlier turns).
  std::size_t answers(const std::string& marker, const std::string& unless = "\x01") {
    std::size_t n = 0;
    for (const auto& c : fake_.comments_in("dm-1")) {
      if (c.detail.find("claude answered") != std::string::npos &&
          c.detail.find(marker) != std::string::npos && c.detail.find(unless) == std::string::npos)
        ++n;
    }
    return n;
  }
  // Runs of the tool whose prompt holds `marker` and not `unless`.
  std::size_t runs(const std::string& marker, const std::string& unless = "\x01") {
    std::size_t n = 0;
    for (const auto& r : test::fake_tool_runs(log_dir_, "claude")) {
      std::string all = r.stdin_text;
      for (const auto& a : r.args) all += " " + a;
      if (all.find(marker) != std::string::npos && all.find(unless) == std::string::npos) ++n;
    }
    return n;
  }
  std::size_t notices() { return comments_containing(fake_, "dm-1", kNotice); }
  // The room as posted, for a failure's message.
  std::string room_text() {
    std::string out;
    for (const auto& c : fake_.comments_in("dm-1")) out += "[" + c.detail + "]\n";
    return out;
  }

  test::FakeVontariService fake_;
  test::FakeHub hub_{fake_, 1s};
  test::FakeAccount assistant_ = fake_.add_assistant("asst-l", "Limit Bot");
  test::TempDir home_{"vrr-limit"};
  fs::path log_dir_ = home_.path() / "tool-log";
  vrr::testing::OwnCopy copy_{home_.path(), "vrr-limit-test-"};
  const std::string& tag_ = copy_.tag;
  const fs::path& binary_ = copy_.binary;
};

TEST_F(UsageLimitWait, TheRoomIsToldOnceAndItsMessagesAreAnsweredInOrderAfterTheReset) {
  // Whole seconds: the tool names the reset as a unix time.
  const auto reset =
      std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now() + 8s);
  BackgroundRun bridge(bridge_run(reset));
  ASSERT_TRUE(hub_.wait_for_handshakes(1, 20s));
  const std::string first = "first-" + tag_;
  const std::string second = "second-" + tag_;
  push("in-1-" + tag_, first);
  ASSERT_TRUE(eventually([&] { return notices() == 1; }, 20s));
  push("in-2-" + tag_, second);
  // The later message waits behind the held one: its tool does not run before the reset.
  ASSERT_TRUE(eventually([&] { return answers(second) == 1; }, 40s))
      << room_text() << bridge.wait().err;
  EXPECT_GE(std::chrono::system_clock::now(), reset);
  EXPECT_EQ(answers(first, second), 1u);
  EXPECT_EQ(notices(), 1u);
  EXPECT_EQ(runs(first, second), 2u);
  EXPECT_EQ(runs(second), 1u);
  // The held message is answered first.
  std::size_t first_at = 0, second_at = 0, i = 0;
  for (const auto& c : fake_.comments_in("dm-1")) {
    ++i;
    if (c.detail.find("claude answered") == std::string::npos) continue;
    if (c.detail.find(second) != std::string::npos)
      second_at = i;
    else if (c.detail.find(first) != std::string::npos)
      first_at = i;
  }
  EXPECT_LT(first_at, second_at);
  copy_.kill();
  bridge.wait();
}

TEST_F(UsageLimitWait, AMessageWaitingAtAKillIsAnsweredOnceAfterTheRestart) {
  const auto reset =
      std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now() + 10s);
  const std::string held = "held-" + tag_;
  {
    BackgroundRun first(bridge_run(reset));
    ASSERT_TRUE(hub_.wait_for_handshakes(1, 20s));
    push("in-1-" + tag_, held);
    ASSERT_TRUE(eventually([&] { return notices() == 1; }, 20s));
    copy_.kill();
    first.wait();
  }
  ASSERT_LT(std::chrono::system_clock::now(), reset) << "the machine was too slow to test this";
  BackgroundRun second(bridge_run(reset));
  ASSERT_TRUE(hub_.wait_for_handshakes(2, 20s));
  ASSERT_TRUE(eventually([&] { return answers(held) == 1; }, 40s)) << room_text();
  EXPECT_GE(std::chrono::system_clock::now(), reset);
  // Time for a second answer, were one coming.
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(answers(held), 1u);
  EXPECT_EQ(notices(), 1u);
  EXPECT_EQ(runs(held), 2u);
  copy_.kill();
  second.wait();
}

TEST_F(UsageLimitWait, StopDropsTheWaitingMessage) {
  const auto reset =
      std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now() + 6s);
  const std::string dropped = "dropped-" + tag_;
  BackgroundRun bridge(bridge_run(reset));
  ASSERT_TRUE(hub_.wait_for_handshakes(1, 20s));
  push("in-1-" + tag_, dropped);
  ASSERT_TRUE(eventually([&] { return notices() == 1; }, 20s));
  push("in-2-" + tag_, "/stop");
  ASSERT_TRUE(eventually(
      [&] { return comments_containing(fake_, "dm-1", "Waiting message dropped") == 1; }, 20s))
      << room_text();
  // Past the reset, with time for an answer were one coming.
  ASSERT_TRUE(eventually([&] { return std::chrono::system_clock::now() > reset + 3s; }, 20s));
  EXPECT_EQ(answers(dropped), 0u);
  EXPECT_EQ(runs(dropped), 1u);
  copy_.kill();
  bridge.wait();
}

}  // namespace
}  // namespace vrr::app
