#include "bridge/event_memory.hpp"

#include <gtest/gtest.h>

namespace vrr::bridge {
namespace {

TEST(BridgeState, ProcessedCommentsForgetTheOldestPastCapacity) {
  ProcessedCommentCache cache;
  for (int i = 0; i < 5000; ++i) EXPECT_TRUE(cache.insert("c" + std::to_string(i)));
  EXPECT_TRUE(cache.contains("c0"));
  // A known id changes nothing (it is not moved to the back either).
  EXPECT_FALSE(cache.insert("c0"));
  EXPECT_EQ(cache.order.size(), 5000u);
  EXPECT_TRUE(cache.insert("new"));
  EXPECT_FALSE(cache.contains("c0"));
  EXPECT_TRUE(cache.contains("c1"));
  EXPECT_TRUE(cache.contains("new"));
  EXPECT_EQ(cache.ids.size(), 5000u);
  EXPECT_EQ(cache.order.size(), 5000u);
}

TEST(BridgeState, RecentRepliesKeepTheLastHundred) {
  RecentReplies replies;
  for (int i = 0; i < 105; ++i) replies.push("r" + std::to_string(i));
  ASSERT_EQ(replies.texts.size(), 100u);
  EXPECT_EQ(replies.texts.front(), "r5");
  EXPECT_EQ(replies.texts.back(), "r104");
}

TEST(BridgeState, HistoryKeepsTenExchangesPerRoom) {
  ConversationHistory h;
  EXPECT_EQ(h.get("r"), nullptr);
  for (int i = 0; i < 11; ++i) {
    h.push_turns("r", "Ayşe", "q" + std::to_string(i), "a" + std::to_string(i));
  }
  const auto* list = h.get("r");
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->size(), 20u);
  EXPECT_EQ(list->front(), (HistoryEntry{"Ayşe", "q1"}));
  EXPECT_EQ(list->back(), (HistoryEntry{"Vontari RO Rirado", "a10"}));
}

TEST(BridgeState, HistoryForgetsTheOldestRoomAndRemovesOnRequest) {
  ConversationHistory h;
  for (int i = 0; i < 200; ++i) h.push_turns("room" + std::to_string(i), "u", "q", "a");
  // Writing to a known room does not make it younger.
  h.push_turns("room0", "u", "q2", "a2");
  h.push_turns("room200", "u", "q", "a");
  EXPECT_EQ(h.get("room0"), nullptr);
  EXPECT_NE(h.get("room1"), nullptr);
  EXPECT_NE(h.get("room200"), nullptr);
  EXPECT_EQ(h.rooms.size(), 200u);

  h.remove("room1");
  EXPECT_EQ(h.get("room1"), nullptr);
  EXPECT_EQ(h.order.size(), 199u);
  h.remove("unknown");
  EXPECT_EQ(h.order.size(), 199u);
  // A removed room comes back as the youngest.
  h.push_turns("room1", "u", "q", "a");
  h.push_turns("room201", "u", "q", "a");
  EXPECT_EQ(h.get("room2"), nullptr);
  EXPECT_NE(h.get("room1"), nullptr);
}

}  // namespace
}  // namespace vrr::bridge
