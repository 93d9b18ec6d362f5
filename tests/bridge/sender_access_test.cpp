#include "bridge/sender_access.hpp"

#include <gtest/gtest.h>

namespace vrr::bridge {
namespace {

using Id = std::optional<std::string>;

TEST(SenderAccess, AllowList) {
  const Id none;
  struct Case {
    std::vector<std::string> allowed;
    Id event_author;
    Id text_author;
    bool permitted;
  } cases[] = {
      {{}, "u1", "u2", true},  // no list: everyone, as before
      {{}, none, none, true},
      {{"u1"}, "u1", "u1", true},
      {{"u1"}, "u2", "u2", false},
      {{"u1"}, "U1", "U1", false},
      {{"u1"}, none, "u1", false},  // unknown author
      {{"u1"}, "", "u1", false},
      {{"u1"}, "u1", none, false},
      // A permitted user editing a stranger's text, and the other way round.
      {{"u1"}, "u1", "stranger", false},
      {{"u1"}, "stranger", "u1", false},
      {{"u1", "u2"}, "u2", "u1", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sender_permitted(c.allowed, c.event_author, c.text_author), c.permitted)
        << c.event_author.value_or("-") << " / " << c.text_author.value_or("-");
  }
}

TEST(SenderAccess, OnlyCommandsThatChangeOrStopAreGuarded) {
  struct Case {
    const char* text;
    bool guarded;
  } cases[] = {
      {"/engine codex", true},    {"/engine reset", true},  {"/model gpt-5", true},
      {"/model reset", true},     {"/model m do it", true}, {"/workspace /tmp", true},
      {"/workspace reset", true}, {"/lang tr", true},       {"/lang auto", true},
      {"/engines", false},        {"/models", false},       {"/model", false},
      {"/workspace", false},      {"/lang", false},
  };
  for (const auto& c : cases) {
    auto command = parse_model_motor_command(c.text);
    ASSERT_TRUE(command) << c.text;
    EXPECT_EQ(changes_settings(*command), c.guarded) << c.text;
  }
  EXPECT_TRUE(changes_settings(BuiltinCommand::stop));
  EXPECT_TRUE(changes_settings(BuiltinCommand::clear));
  EXPECT_FALSE(changes_settings(BuiltinCommand::help));
  EXPECT_FALSE(changes_settings(BuiltinCommand::summary));
}

TEST(SenderAccess, RefusalIsToldOncePerPersonAndRoomADay) {
  RefusalMemory memory;
  const auto t0 = RefusalMemory::Clock::now();
  EXPECT_TRUE(memory.should_tell("s1", "room-a", t0));
  EXPECT_FALSE(memory.should_tell("s1", "room-a", t0 + std::chrono::hours(23)));
  EXPECT_TRUE(memory.should_tell("s1", "room-b", t0));
  EXPECT_TRUE(memory.should_tell("s2", "room-a", t0));
  EXPECT_TRUE(memory.should_tell(std::nullopt, "room-a", t0));
  EXPECT_FALSE(memory.should_tell(std::nullopt, "room-a", t0));
  EXPECT_TRUE(memory.should_tell("s1", "room-a", t0 + std::chrono::hours(24)));
}

}  // namespace
}  // namespace vrr::bridge
