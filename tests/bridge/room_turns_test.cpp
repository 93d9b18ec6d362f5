#include "bridge/room_turns.hpp"
#include "util/runtime.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <atomic>
#include <chrono>
#include <thread>

namespace vrr::bridge {
namespace {

using namespace std::chrono_literals;

// Whether `ticket`'s turn has come, without waiting for it.
bool turn_has_come(Runtime& rt, const RoomTurns::Ticket& ticket) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  boost::asio::co_spawn(
      rt.executor(),
      [](Task<void> wait, std::shared_ptr<std::atomic<bool>> d) -> Task<void> {
        co_await std::move(wait);
        *d = true;
      }(ticket.wait(), done),
      boost::asio::detached);
  for (int i = 0; i < 50 && !*done; ++i) std::this_thread::sleep_for(2ms);
  return *done;
}

TEST(RoomTurns, EachRoomGoesInTicketOrderWhateverOrderTheyAreGivenBackIn) {
  Runtime rt(2);
  RoomTurns turns;
  RoomTurns::Ticket a1 = turns.take("a");
  RoomTurns::Ticket b1 = turns.take("b");
  RoomTurns::Ticket a2 = turns.take("a");
  RoomTurns::Ticket a3 = turns.take("a");
  EXPECT_TRUE(turn_has_come(rt, a1));
  EXPECT_TRUE(turn_has_come(rt, b1));  // another room does not wait
  EXPECT_FALSE(turn_has_come(rt, a3));

  // A later ticket given back early (an event that was filtered out) lets nobody skip ahead.
  a2.reset();
  EXPECT_FALSE(turn_has_come(rt, a3));
  a1.reset();
  EXPECT_TRUE(turn_has_come(rt, a3));

  // A moved ticket keeps its place; idle rooms are forgotten.
  RoomTurns::Ticket moved = std::move(a3);
  EXPECT_EQ(turns.busy_rooms(), 2u);
  moved.reset();
  b1.reset();
  EXPECT_EQ(turns.busy_rooms(), 0u);
  EXPECT_TRUE(turn_has_come(rt, turns.take("a")));
  rt.shutdown();
}

}  // namespace
}  // namespace vrr::bridge
