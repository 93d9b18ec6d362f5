/*
 * Checks that get_room_lock gives the same lock for the same room, and that idle locks leave the
 * table once it has grown past 500.
 */
#include "signalr/bridge.hpp"
#include "util/runtime.hpp"

#include <gtest/gtest.h>

namespace vrr::signalr {
namespace {

TEST(IntakeRoomLocks, SameRoomSharesALockAndIdleLocksArePrunedPastFiveHundred) {
  Runtime rt(2);
  AppConfig cfg;
  cfg.api_url = "http://127.0.0.1:9";
  SignalRBridge bridge(std::make_shared<AsyncShared<AppConfig>>(cfg), vontari::VontariClient(cfg));

  // Keeping this pointer is what saves "busy" from the pruning below; the idle locks are dropped
  // as soon as they are returned.
  auto held = rt.block_on(bridge.get_room_lock("busy"));
  EXPECT_EQ(held, rt.block_on(bridge.get_room_lock("busy")));
  for (int i = 0; i < 500; ++i) (void)rt.block_on(bridge.get_room_lock("idle" + std::to_string(i)));
  // The last idle room found 500 entries and pruned nothing; only the next new room finds 501.
  EXPECT_EQ(rt.block_on(bridge.room_locks->get()).size(), 501u);

  // A known room never prunes.
  (void)rt.block_on(bridge.get_room_lock("idle7"));
  EXPECT_EQ(rt.block_on(bridge.room_locks->get()).size(), 501u);

  // A new room does: only locks somebody still holds survive.
  auto fresh = rt.block_on(bridge.get_room_lock("new"));
  auto locks = rt.block_on(bridge.room_locks->get());
  EXPECT_EQ(locks.size(), 2u);
  EXPECT_EQ(locks.at("busy"), held);
  EXPECT_EQ(locks.at("new"), fresh);
  rt.shutdown();
}

}  // namespace
}  // namespace vrr::signalr
