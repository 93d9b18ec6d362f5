#include "bridge/room_runs.hpp"

#include <gtest/gtest.h>

namespace vrr::bridge {
namespace {

using Stopped = RoomRuns::Stopped;

class RoomRunsTest : public ::testing::Test {
 protected:
  metrics::WaitingMessage waiting_in(const std::string& key, const std::string& room) {
    return {key, room, "Title", "claude-code", {}};
  }
  std::vector<std::string> shown() const {
    std::vector<std::string> keys;
    for (const auto& m : list_->list()) keys.push_back(m.key);
    return keys;
  }

  std::shared_ptr<metrics::WaitingMessages> list_ = std::make_shared<metrics::WaitingMessages>();
  RoomRuns runs_{list_};
};

TEST_F(RoomRunsTest, StopSaysWhetherTheRoomsRunRanWaitedOrNothingWasThere) {
  RoomRuns::Run running = runs_.start("a");
  RoomRuns::Run held = runs_.start("b");
  held.wait(waiting_in("k-b", "b"));
  RoomRuns::Run resumed = runs_.start("c");
  resumed.wait(waiting_in("k-c", "c"));
  resumed.resume();

  EXPECT_EQ(runs_.stop("a"), Stopped::running);
  EXPECT_TRUE(running.cancel_signal()->is_cancelled());
  EXPECT_EQ(runs_.stop("b"), Stopped::waiting);
  EXPECT_TRUE(held.cancel_signal()->is_cancelled());
  EXPECT_EQ(runs_.stop("c"), Stopped::running);
  // Stopping forgets the room: a second stop finds nothing.
  EXPECT_EQ(runs_.stop("a"), Stopped::nothing);
  EXPECT_EQ(runs_.stop("elsewhere"), Stopped::nothing);
  EXPECT_TRUE(runs_.rooms().empty());
}

TEST_F(RoomRunsTest, ANewerRunKeepsTheRoomWhenTheOlderOneLetsGo) {
  std::optional<RoomRuns::Run> older = runs_.start("a");
  RoomRuns::Run newer = runs_.start("a");
  older.reset();
  EXPECT_EQ(runs_.rooms(), std::set<std::string>{"a"});
  EXPECT_EQ(runs_.stop("a"), Stopped::running);
  EXPECT_TRUE(newer.cancel_signal()->is_cancelled());

  // A stopped run letting go leaves the room's next run alone.
  RoomRuns::Run next = runs_.start("a");
  newer.end();
  EXPECT_EQ(runs_.rooms(), std::set<std::string>{"a"});
  next.end();
  EXPECT_TRUE(runs_.rooms().empty());
  EXPECT_FALSE(next.cancel_signal()->is_cancelled());
}

TEST_F(RoomRunsTest, TheWaitingListShowsARunOnlyWhileItWaits) {
  std::optional<RoomRuns::Run> held = runs_.start("a");
  held->wait(waiting_in("k1", "a"));
  EXPECT_EQ(shown(), std::vector<std::string>{"k1"});
  held->resume();
  EXPECT_TRUE(shown().empty());

  // A stopped run stays listed until it lets go of its room.
  held->wait(waiting_in("k1", "a"));
  EXPECT_EQ(runs_.stop("a"), Stopped::waiting);
  EXPECT_EQ(shown(), std::vector<std::string>{"k1"});
  RoomRuns::Run moved = std::move(*held);
  held.reset();
  EXPECT_EQ(shown(), std::vector<std::string>{"k1"});
  moved.end();
  EXPECT_TRUE(shown().empty());
}

}  // namespace
}  // namespace vrr::bridge
