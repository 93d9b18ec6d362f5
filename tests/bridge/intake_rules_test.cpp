#include "bridge/intake_rules.hpp"

#include "bridge/chat_command.hpp"
#include "util/log.hpp"
#include "util/strings.hpp"

#include <gtest/gtest.h>

namespace vrr::bridge {
namespace {

using namespace std::chrono_literals;
using vontari::CommentDocumentItem;
using vontari::IdentitySnapshot;
using vontari::RoomKind;

TEST(IntakeRules, HandledKindsAndLabels) {
  for (int k : {1, 2, 3, 6, 8, 15}) EXPECT_TRUE(vontari::room_kind_from_wire(k)) << k;
  for (int k : {0, 4, 5, 7, 9, 14, 16, -1}) EXPECT_FALSE(vontari::room_kind_from_wire(k)) << k;
  for (int k : {1, 2, 3, 6, 8, 15})
    EXPECT_EQ(vontari::wire_value(*vontari::room_kind_from_wire(k)), k);
  EXPECT_EQ(room_label(RoomKind::Meeting), "Toplantı");
  EXPECT_EQ(room_label(RoomKind::DirectMessage), "Direct Message");
  EXPECT_EQ(room_label(RoomKind::ProjectBoard), "Proje/Pano");
  EXPECT_EQ(room_label(RoomKind::SupportTicket), "Destek Bileti");
  EXPECT_EQ(room_label(RoomKind::LeaveRequest), "İzin Talebi");
  EXPECT_EQ(room_label(static_cast<RoomKind>(99)), "Kayıt");
  EXPECT_EQ(room_label(RoomKind::Task), "Kayıt");  // a task room is named by its task
}

TEST(IntakeRules, RoomTitles) {
  EXPECT_EQ(room_title_for_event(RoomKind::Meeting, std::string("Weekly sync"), "r1"),
            "Weekly sync");
  EXPECT_EQ(room_title_for_event(RoomKind::Meeting, std::string("  "), "r1"), "Toplantı (r1)");
  EXPECT_EQ(room_title_for_event(RoomKind::SupportTicket, std::nullopt, "t-9"),
            "Destek Bileti (t-9)");

  vontari::TaskItem task;
  EXPECT_EQ(task_room_title(task), "Untitled Task");
  task.title = "Plain";
  EXPECT_EQ(task_room_title(task), "Plain");
  task.job_title = "Job";
  EXPECT_EQ(task_room_title(task), "Job");
}

TEST(IntakeRules, BotMarkers) {
  for (const char* text :
       {"🤖 hello", "### 🤖 Report", "⚠️ **Error**", "🔒 blocked", "⏹️ stopped",
        "🧹 cleared", "⚙️ engine", "🧠 **Room model updated:** `x`", "📋 summary",
        "[Vontari Bridge] hi"}) {
    EXPECT_TRUE(is_bot_marker(text)) << text;
  }
  for (const char* text :
       {"", "hi", "hello 🤖", "[Vontari", "⚠ no variation selector", "### robots", "/stop"}) {
    EXPECT_FALSE(is_bot_marker(text)) << text;
  }
}

TEST(IntakeRules, Echoes) {
  std::deque<std::string> replies = {"Short reply", "This is a fairly long answer from the bridge"};
  EXPECT_TRUE(is_echo("  Short reply  ", replies));
  // Short texts must match exactly.
  EXPECT_FALSE(is_echo("Short", replies));
  EXPECT_FALSE(is_echo("Short reply, more", replies));
  EXPECT_TRUE(is_echo("Short reply and more text here", replies));
  // Long texts match on either being a prefix of the other (the service may cut or extend).
  EXPECT_TRUE(is_echo("This is a fairly long answer", replies));
  EXPECT_TRUE(is_echo("This is a fairly long answer from the bridge, edited", replies));
  EXPECT_FALSE(is_echo("This is a different long message entirely", replies));
}

TEST(IntakeRules, EmptyRememberedReplyDoesNotSilenceLongMessages) {
  std::deque<std::string> replies = {""};
  EXPECT_FALSE(is_echo("A perfectly normal question of some length", replies));
  EXPECT_TRUE(is_echo("", replies));
}

TEST(IntakeRules, FingerprintCoversEveryField) {
  std::vector<CommentDocumentItem> none;
  const auto base = event_fingerprint("r", "u", "hello", none);
  EXPECT_EQ(base, event_fingerprint("r", "u", "hello", none));
  EXPECT_NE(base, event_fingerprint("r2", "u", "hello", none));
  EXPECT_NE(base, event_fingerprint("r", "", "hello", none));
  EXPECT_NE(base, event_fingerprint("r", "u", "hello!", none));
  // Field boundaries matter.
  EXPECT_NE(event_fingerprint("ab", "c", "", none), event_fingerprint("a", "bc", "", none));

  CommentDocumentItem by_id;
  by_id.id = "f1";
  by_id.name = "a.png";
  CommentDocumentItem by_name;
  by_name.name = "a.png";
  CommentDocumentItem nothing;
  EXPECT_NE(base, event_fingerprint("r", "u", "hello", {by_id}));
  EXPECT_NE(event_fingerprint("r", "u", "hello", {by_id}),
            event_fingerprint("r", "u", "hello", {by_name}));
  // An attachment with neither id nor name adds nothing.
  EXPECT_EQ(base, event_fingerprint("r", "u", "hello", {nothing}));
}

TEST(IntakeRules, RepeatWindow) {
  std::map<std::uint64_t, std::chrono::steady_clock::time_point> seen;
  const auto t0 = std::chrono::steady_clock::time_point{} + 100s;
  EXPECT_TRUE(remember_fingerprint(seen, 7, t0));
  EXPECT_FALSE(remember_fingerprint(seen, 7, t0 + 3s));
  // The repeat did not refresh the time: 4 s after the first it passes again.
  EXPECT_TRUE(remember_fingerprint(seen, 7, t0 + 4s));
  EXPECT_FALSE(remember_fingerprint(seen, 7, t0 + 5s));
  EXPECT_TRUE(remember_fingerprint(seen, 8, t0 + 5s));
}

TEST(IntakeRules, FingerprintStoreStaysBounded) {
  std::map<std::uint64_t, std::chrono::steady_clock::time_point> seen;
  const auto t0 = std::chrono::steady_clock::time_point{} + 100s;
  // 400 old entries and 100 fresh ones: the old ones go when the store is full.
  for (std::uint64_t i = 0; i < 400; ++i) remember_fingerprint(seen, i, t0);
  for (std::uint64_t i = 400; i < 500; ++i) remember_fingerprint(seen, i, t0 + 10s);
  ASSERT_EQ(seen.size(), 500u);
  EXPECT_TRUE(remember_fingerprint(seen, 1000, t0 + 11s));
  EXPECT_EQ(seen.size(), 101u);

  // All fresh: only the single oldest is dropped.
  seen.clear();
  for (std::uint64_t i = 0; i < 500; ++i) {
    remember_fingerprint(seen, i, t0 + std::chrono::milliseconds(i));
  }
  EXPECT_TRUE(remember_fingerprint(seen, 1000, t0 + 1s));
  EXPECT_EQ(seen.size(), 500u);
  EXPECT_EQ(seen.count(0), 0u);
  EXPECT_EQ(seen.count(1), 1u);
}

TEST(IntakeRules, UnicodeLowerAndCharacterPrefix) {
  EXPECT_EQ(lower_unicode("/MOTOR SIFIRLA"), "/motor sifirla");
  EXPECT_EQ(lower_unicode("TÜRKÇE İzin"), "türkçe i̇zin");
  EXPECT_EQ(utf8_prefix("şüphe", 3), "şüp");
  EXPECT_EQ(utf8_prefix("ab", 5), "ab");
  EXPECT_EQ(utf8_prefix("🤖🤖🤖", 2), "🤖🤖");
}

struct ClassifyCase {
  const char* text;
  bool one_shot;
  bool shell_like;
  bool addressed;
  bool mentioned;
};

TEST(IntakeRules, Classification) {
  IdentitySnapshot me;
  me.user_id = "a";
  me.user_name = "Helper Bot";
  me.user_nickname = "Nick";
  const ClassifyCase cases[] = {
      {"hello", false, false, false, false},
      {"@nick hello", false, false, false, true},
      {"hi @NICK", false, false, false, true},
      {"@helper bot can you", false, false, false, true},
      {"@nickname is someone else? no, contains @nick", false, false, false, true},
      {"/engines", false, false, true, false},
      {"ls", false, true, true, false},
      {"LS", false, true, true, false},
      {"ls -la", false, true, true, false},
      {"lsblk", false, false, false, false},
      {"$ uname -a", false, true, true, false},
      {"Shell: date", false, true, true, false},
      {"echo hi", false, true, true, false},
      {"ipconfig", false, true, true, false},
      {"please use CLI: now", false, false, true, false},
      {"write a haiku", true, false, true, false},
  };
  for (const auto& c : cases) {
    auto got = classify_message(c.text, c.one_shot, me, {});
    EXPECT_EQ(got.shell_like, c.shell_like) << c.text;
    EXPECT_EQ(got.addressed, c.addressed) << c.text;
    EXPECT_EQ(got.mentioned, c.mentioned) << c.text;
  }
  EXPECT_TRUE(classify_message("hello", false, me, {"x", "a"}).mentioned);

  // Missing or empty identity values never match ("@" alone is not a mention).
  IdentitySnapshot anonymous;
  anonymous.user_nickname = "";
  EXPECT_FALSE(classify_message("mail me @ home", false, anonymous, {""}).mentioned);
}

TEST(IntakeRules, DebugForm) {
  EXPECT_EQ(log::debug_opt(std::nullopt), "None");
  EXPECT_EQ(log::debug_opt(std::string("Ayşe")), "Some(\"Ayşe\")");
}

}  // namespace
}  // namespace vrr::bridge
