// The journal through the real binary: `bridge` is killed with SIGKILL while the shell engine
// runs messages and others wait (for their room's turn, or for one of the three engine slots);
// a new `bridge` on the same home folder answers each exactly once, the interrupted ones
// saying so. A journal file that is not a database is moved aside and a new one started.

#include "fakes/eventually.hpp"
#include "fakes/fake_hub.hpp"
#include "fakes/fake_vontari_service.hpp"
#include "fakes/test_env.hpp"
#include "journal/journal.hpp"
#include "main/binary_runner.hpp"
#include "main/bridge_run.hpp"
#include "platform/processes.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <algorithm>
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
using vrr::testing::OwnCopy;
using vrr::testing::push_direct_message;
using vrr::testing::shell_bridge_run;

// How many processes of this machine have `marker` on their command line.
std::size_t command_lines_running(const std::string& marker) {
  std::size_t n = 0;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    std::ifstream f(it->path() / "cmdline", std::ios::binary);
    std::string line((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (line.find(marker) != std::string::npos && line.find("sleep") != std::string::npos) ++n;
  }
  return n;
}

// Whether the journal in `home` holds the message of this comment among those a restart takes
// up again. Before then a kill may lose it with the process, as it would any message the
// program had only just received.
bool journaled(const fs::path& home, const std::string& comment_id) {
  auto journal = journal::Journal::open_read_only(home / ".vontari" / "journal.db");
  if (!journal) return false;
  auto rows = journal->unfinished(std::chrono::system_clock::now(), 24h);
  return rows && std::any_of(rows->begin(), rows->end(), [&](const journal::UnfinishedMessage& r) {
           return r.message.comment_id == comment_id;
         });
}

// The fake service with its hub, a home folder and a copy of the program of its own.
class JournalRecovery : public ::testing::Test {
 protected:
  // `bridge` with the shell engine in the home folder, from the copy.
  BinaryRun bridge_run() const {
    BinaryRun run = shell_bridge_run(fake_, assistant_, home_, "dev-journal-test");
    run.binary = copy_.binary;
    run.timeout = 60s;
    return run;
  }

  test::FakeVontariService fake_;
  test::FakeHub hub_{fake_, 1s};
  test::FakeAccount assistant_ = fake_.add_assistant("asst-j", "Journal Bot");
  test::TempDir home_dir_{"vrr-journal"};
  const fs::path home_ = home_dir_.path();
  OwnCopy copy_{home_, "vrr-journal-test-"};
  const std::string& tag_ = copy_.tag;
};

TEST_F(JournalRecovery, MessagesWaitingForAnEngineSlotAtAKillAreAnsweredOnceAfterTheRestart) {
  auto& fake = fake_;
  auto& hub = hub_;
  auto& copy = copy_;
  const std::string& tag = tag_;
  const BinaryRun run = bridge_run();

  // Five rooms, one message each: three engines run, two wait for a free slot.
  constexpr int kRooms = 5;
  auto marker = [&](int i) { return "slot" + std::to_string(i) + "-" + tag; };
  {
    BackgroundRun first(run);
    ASSERT_TRUE(hub.wait_for_handshakes(1, 20s));
    for (int i = 0; i < kRooms; ++i) {
      push_direct_message(hub, "room-" + std::to_string(i), "s-" + std::to_string(i),
                          "sleep 3 && echo " + marker(i));
    }
    ASSERT_TRUE(eventually([&] { return command_lines_running(tag) >= 3; }, 15s));
    for (int i = 0; i < kRooms; ++i) {
      ASSERT_TRUE(eventually([&] { return journaled(home_, "s-" + std::to_string(i)); }, 15s));
    }
    copy.kill();
    first.wait();
  }
  for (int i = 0; i < kRooms; ++i) {
    EXPECT_EQ(comments_containing(fake, "room-" + std::to_string(i), marker(i)), 0u);
  }

  BackgroundRun second(run);
  ASSERT_TRUE(hub.wait_for_handshakes(2, 20s));
  EXPECT_TRUE(eventually(
      [&] {
        for (int i = 0; i < kRooms; ++i) {
          if (comments_containing(fake, "room-" + std::to_string(i), marker(i)) == 0) return false;
        }
        return true;
      },
      40s));
  std::this_thread::sleep_for(2s);
  int interrupted = 0;
  for (int i = 0; i < kRooms; ++i) {
    const std::string room = "room-" + std::to_string(i);
    EXPECT_EQ(comments_containing(fake, room, marker(i)), 1u) << room;
    for (const auto& c : fake.comments_in(room)) {
      if (c.detail.find("interrupted by a restart") != std::string::npos) ++interrupted;
    }
  }
  // Only the ones whose engines were running when the bridge died were interrupted.
  EXPECT_EQ(interrupted, 3);
  copy.kill();
  second.wait();
}

TEST_F(JournalRecovery, AJournalFileThatIsNotADatabaseIsMovedAsideAndTheBridgeGoesOn) {
  auto& fake = fake_;
  auto& hub = hub_;
  auto& copy = copy_;
  const fs::path& home = home_;
  fs::create_directories(home / ".vontari");
  const fs::path db = home / ".vontari" / "journal.db";
  {
    std::ofstream garbage(db, std::ios::binary);
    garbage << std::string(8192, '\x5a');
  }
  BackgroundRun bridge(bridge_run());
  ASSERT_TRUE(hub.wait_for_handshakes(1, 20s));
  push_direct_message(hub, "dm-c", "c-1", "echo still-answering");
  EXPECT_TRUE(
      eventually([&] { return comments_containing(fake, "dm-c", "still-answering") == 1; }, 20s));
  bool moved_aside = false;
  for (const auto& entry : fs::directory_iterator(home / ".vontari")) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("journal.db.corrupt-")) {
      moved_aside = true;
      EXPECT_EQ(fs::file_size(entry.path()), 8192u);
    }
  }
  EXPECT_TRUE(moved_aside);
  std::ifstream fresh(db, std::ios::binary);
  std::string header(15, '\0');
  fresh.read(header.data(), 15);
  EXPECT_EQ(header, "SQLite format 3");
  copy.kill();
  bridge.wait();
}

TEST_F(JournalRecovery, AMessageRunningAndOneWaitingAtAKillAreEachAnsweredOnceAfterTheRestart) {
  auto& fake = fake_;
  auto& hub = hub_;
  auto& copy = copy_;
  const std::string& tag = tag_;
  const BinaryRun run = bridge_run();

  const std::string slow = "slow-" + tag;
  const std::string waiting = "waiting-" + tag;
  auto push = [&](const std::string& id, const std::string& text) {
    push_direct_message(hub, "dm-1", id, text);
  };

  {
    BackgroundRun first(run);
    ASSERT_TRUE(hub.wait_for_handshakes(1, 20s));
    push("c-1", "sleep 2 && echo " + slow);
    push("c-2", "echo " + waiting);
    // The first runs (its shell is up) and the second waits behind it in the same room.
    ASSERT_TRUE(eventually([&] { return command_lines_running(slow) >= 1; }, 15s));
    ASSERT_TRUE(eventually([&] { return journaled(home_, "c-2"); }, 15s));
    copy.kill();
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
  copy.kill();
  second.wait();
}

}  // namespace
}  // namespace vrr::app
