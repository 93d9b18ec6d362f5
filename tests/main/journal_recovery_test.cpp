// The journal through the real binary: `bridge` is killed with SIGKILL while the shell engine
// runs one message and a second waits for its room's turn; a new `bridge` on the same home
// folder answers both, each exactly once, the interrupted one saying so.

#include "fakes/eventually.hpp"
#include "fakes/fake_hub.hpp"
#include "fakes/fake_vontari_service.hpp"
#include "fakes/test_env.hpp"
#include "main/binary_runner.hpp"
#include "main/bridge_run.hpp"
#include "platform/processes.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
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
using vrr::testing::shell_bridge_run;

// Whether a process of this machine has `marker` on its command line (the engine's `sh -c`).
bool command_line_running(const std::string& marker) {
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    std::ifstream f(it->path() / "cmdline", std::ios::binary);
    std::string line((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (line.find(marker) != std::string::npos && line.find("sleep") != std::string::npos) {
      return true;
    }
  }
  return false;
}

void kill_all(const std::string& file_name) {
  for (const auto& p : platform::find_user_processes(file_name)) ::kill(p.pid, SIGKILL);
}

TEST(JournalRecovery, AMessageRunningAndOneWaitingAtAKillAreEachAnsweredOnceAfterTheRestart) {
  test::FakeVontariService fake;
  test::FakeHub hub(fake, 1s);
  auto assistant = fake.add_assistant("asst-j", "Journal Bot");
  test::TempDir home_dir("vrr-journal");
  const fs::path home = home_dir.path();

  // A copy with a name of its own: only the instances started here are ever killed.
  std::random_device rd;
  const std::string tag = std::to_string(rd());
  const fs::path binary = home / ("vrr-journal-test-" + tag);
  fs::copy_file(VRR_BINARY_PATH, binary);
  struct Cleanup {
    std::string name;
    ~Cleanup() { kill_all(name); }
  } cleanup{binary.filename().string()};

  BinaryRun run = shell_bridge_run(fake, assistant, home, "dev-journal-test");
  run.binary = binary;
  run.timeout = 60s;

  const std::string slow = "slow-" + tag;
  const std::string waiting = "waiting-" + tag;
  auto push = [&](const std::string& id, const std::string& text) {
    hub.push_invocation("ReceiveInboxEvent", nlohmann::json::array({{{"dynamicId", "dm-1"},
                                                                     {"dynamicType", 3},
                                                                     {"commentId", id},
                                                                     {"createdBy", "user-9"},
                                                                     {"text", text}}}));
  };
  {
    BackgroundRun first(run);
    ASSERT_TRUE(hub.wait_for_handshakes(1, 20s));
    push("c-1", "sleep 2 && echo " + slow);
    push("c-2", "echo " + waiting);
    // The first runs (its shell is up) and the second waits behind it in the same room.
    ASSERT_TRUE(eventually([&] { return command_line_running(slow); }, 15s));
    kill_all(binary.filename().string());
    first.wait();
  }
  EXPECT_EQ(comments_containing(fake, "dm-1", slow), 0u);
  EXPECT_EQ(comments_containing(fake, "dm-1", waiting), 0u);

  BackgroundRun second(run);
  ASSERT_TRUE(hub.wait_for_handshakes(2, 20s));
  EXPECT_TRUE(eventually(
      [&] {
        return comments_containing(fake, "dm-1", slow) >= 1 &&
               comments_containing(fake, "dm-1", waiting) >= 1;
      },
      30s));
  // Time for a second answer to either, were one coming.
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(comments_containing(fake, "dm-1", slow), 1u);
  EXPECT_EQ(comments_containing(fake, "dm-1", waiting), 1u);
  for (const auto& c : fake.comments_in("dm-1")) {
    if (c.detail.find(slow) != std::string::npos) {
      EXPECT_NE(c.detail.find("interrupted by a restart"), std::string::npos) << c.detail;
    }
    if (c.detail.find(waiting) != std::string::npos) {
      EXPECT_EQ(c.detail.find("interrupted by a restart"), std::string::npos) << c.detail;
    }
  }
  // The interrupted message is answered before the one that waited behind it.
  std::size_t slow_at = 0, waiting_at = 0, i = 0;
  for (const auto& c : fake.comments_in("dm-1")) {
    ++i;
    if (c.detail.find(slow) != std::string::npos) slow_at = i;
    if (c.detail.find(waiting) != std::string::npos) waiting_at = i;
  }
  EXPECT_LT(slow_at, waiting_at);
  kill_all(binary.filename().string());
  second.wait();
}

}  // namespace
}  // namespace vrr::app
