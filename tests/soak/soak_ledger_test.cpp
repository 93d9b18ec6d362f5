#include "soak/soak_ledger.hpp"

#include <gtest/gtest.h>

namespace vrr::soak {
namespace {

class Ledger : public ::testing::Test {
 protected:
  // Message `index` in `room`, delivered unless told otherwise.
  SentMessage& send(std::size_t index, const std::string& room, bool delivered = true) {
    SentMessage& m = sent_.emplace_back();
    m.index = index;
    m.comment_id = "c" + std::to_string(index);
    m.room_id = room;
    m.marker = "soak-" + std::to_string(index);
    if (delivered) m.written = 1;
    return m;
  }
  void answer(const std::string& room, std::size_t to, const std::string& text) {
    answers_.push_back({room, "c" + std::to_string(to), text});
  }
  Verdict judge() const { return soak::judge(sent_, answers_, stops_); }

  std::deque<SentMessage> sent_;
  std::vector<PostedAnswer> answers_;
  std::vector<ServerStop> stops_;
};

TEST_F(Ledger, EachDeliveredMessageAnsweredOnceInItsRoomIsClean) {
  send(1, "r1");
  send(2, "r2").repeated = true;
  send(3, "r1", false);  // never reached a connected bridge: no answer owed
  answer("r1", 1, "echo soak-1");
  answer("r2", 2, "soak-2");
  const Verdict v = judge();
  EXPECT_TRUE(v.clean()) << (v.problems.empty() ? "" : v.problems.front());
  EXPECT_EQ(v.messages, 3u);
  EXPECT_EQ(v.delivered, 2u);
  EXPECT_EQ(v.not_delivered, 1u);
  EXPECT_EQ(v.repeated, 1u);
  EXPECT_EQ(v.answered, 2u);
  EXPECT_TRUE(v.problems.empty());
}

TEST_F(Ledger, UnansweredDeliveredMessagesAreLostUnlessExcused) {
  send(1, "r1");
  send(2, "r1").excused = true;
  send(3, "r1");
  send(4, "r1");
  send(5, "r1", false);
  answer("r1", 1, "soak-1");
  answer("r1", 2, "soak-2");
  // A server stop that cut off two answer posts: 3 and 4 are delivered and still unanswered.
  ServerStop stop = server_stop(sent_, answers_, 2);
  EXPECT_EQ(stop.unanswered, (std::vector<std::string>{"c3", "c4"}));
  stops_.push_back(stop);
  answers_.clear();
  answer("r1", 4, "soak-4");  // answered after all: neither cut off nor lost
  EXPECT_EQ(unanswered_delivered(sent_, answers_), 2u);  // 1 and 3: still awaited

  Verdict v = judge();
  EXPECT_EQ(v.lost_while_connected, 1u);
  EXPECT_EQ(v.excused, 1u);
  EXPECT_EQ(v.cut_by_restart, 1u);
  EXPECT_EQ(v.answered, 1u);
  EXPECT_FALSE(v.clean());
  ASSERT_EQ(v.problems.size(), 1u);
  EXPECT_NE(v.problems[0].find("message 1 "), std::string::npos) << v.problems[0];

  answer("r1", 1, "soak-1");
  EXPECT_TRUE(judge().clean());
}

TEST_F(Ledger, DeliveriesThatASignOutCutOffAreExcusedNotLost) {
  // Epochs: 0 signed in, 1 credentials deleted, 2 restored.
  struct Case {
    const char* what;
    SignOutEpoch at_push;
    SignOutEpoch at_write;
    bool excused;
  } cases[] = {
      {"signed in throughout", 0, 0, false},
      {"pushed signed in, out in full after the deletion", 0, 1, true},
      {"pushed and out while signed out", 1, 1, true},
      {"pushed signed out, out after the restore", 1, 2, true},
      {"out after a whole sign-out", 0, 2, true},
      {"pushed after the restore", 2, 2, false},
  };
  std::size_t index = 0;
  for (const auto& c : cases) {
    SentMessage& m = send(++index, "r1", false);
    record_delivery(m, c.at_push, c.at_write);
    EXPECT_TRUE(m.delivered()) << c.what;
    EXPECT_EQ(m.excused.load(), c.excused) << c.what;
  }
  // None answered: the settle waits only for the two still owed, and only they are lost.
  EXPECT_EQ(unanswered_delivered(sent_, answers_), 2u);
  const Verdict v = judge();
  EXPECT_EQ(v.excused, 4u);
  EXPECT_EQ(v.lost_while_connected, 2u);
}

TEST_F(Ledger, AStopExcusesNoMoreMessagesThanItCutAnswerPosts) {
  send(1, "r1");
  send(2, "r2");
  send(3, "r3");
  // All three were still being answered when the server went, but only one answer post was
  // under way: the other two were lost after the restart.
  stops_.push_back(server_stop(sent_, answers_, 1));
  Verdict v = judge();
  EXPECT_EQ(v.cut_by_restart, 1u);
  EXPECT_EQ(v.lost_while_connected, 2u);
  ASSERT_EQ(v.problems.size(), 2u);
  EXPECT_NE(v.problems[0].find("cut off fewer answer posts"), std::string::npos) << v.problems[0];

  // A stop that cut off nothing excuses nothing.
  stops_ = {server_stop(sent_, answers_, 0)};
  EXPECT_EQ(judge().lost_while_connected, 3u);
}

TEST_F(Ledger, StopExcusesAreSharedOutSoThatAsManyAsTheyCutAreCovered) {
  send(1, "r1");
  send(2, "r2");
  // Each stop cut one post. The first left 1 and 2 unanswered, the second only 1: the first
  // must be read as having cut 2, else 2 counts as lost.
  stops_ = {ServerStop{{"c1", "c2"}, 1}, ServerStop{{"c1"}, 1}};
  Verdict v = judge();
  EXPECT_EQ(v.cut_by_restart, 2u);
  EXPECT_TRUE(v.clean()) << (v.problems.empty() ? "" : v.problems.front());
}

TEST_F(Ledger, DuplicatesStraysAndMisplacedAnswersAreFaults) {
  struct Case {
    const char* what;
    const char* room;
    std::size_t to;
    const char* text;
    std::size_t Verdict::*count;
    // Off for the misplaced answers: a proper answer beside them would add a duplicate, and so a
    // second problem. The stray needs it on, or message 1 would count as lost.
    bool also_proper = true;  // message 1 also gets its proper answer
  } cases[] = {
      {"a second answer", "r1", 1, "soak-1", &Verdict::duplicates},
      {"another room", "r2", 1, "soak-1", &Verdict::wrong_room, false},
      {"another message's text", "r1", 1, "soak-12", &Verdict::wrong_room, false},
      {"no text of its own", "r1", 1, "", &Verdict::wrong_room, false},
      {"a reply to nothing sent", "r1", 99, "soak-99", &Verdict::stray},
  };
  for (const auto& c : cases) {
    sent_.clear();
    answers_.clear();
    send(1, "r1");
    if (c.also_proper) answer("r1", 1, "soak-1 done");
    answer(c.room, c.to, c.text);
    const Verdict v = judge();
    // The member pointer picks the one counter that this case must raise.
    EXPECT_EQ(v.*c.count, 1u) << c.what;
    EXPECT_FALSE(v.clean()) << c.what;
    EXPECT_EQ(v.problems.size(), 1u) << c.what;
  }
}

}  // namespace
}  // namespace vrr::soak
