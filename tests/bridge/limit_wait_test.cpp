#include "bridge/limit_wait.hpp"

#include <gtest/gtest.h>

namespace vrr::bridge {
namespace {

using namespace std::chrono;
using journal::LimitWait;
using journal::TimePoint;

// 2027-01-02 10:00 UTC, 13:00 at the computer's UTC+3.
const TimePoint kNow = TimePoint(sys_days(2027y / January / 2)) + 10h;
const providers::LocalClock kClock{kNow, 3h, "Europe/Istanbul"};

TEST(LimitWait, WaitsForTheResetOrBacksOffWithoutOne) {
  const providers::UsageLimit no_reset;
  struct Case {
    const char* name;
    providers::UsageLimit limit;
    std::optional<LimitWait> previous;
    std::optional<LimitWait> expected;
  };
  const Case cases[] = {
      {"reset ahead", {kNow + 40min}, std::nullopt, LimitWait{kNow + 40min, kNow, 1}},
      {"reset passed: soon, never a wait into the past",
       {kNow - 5min},
       std::nullopt,
       LimitWait{kNow + kPassedResetPause, kNow, 1}},
      {"no reset: 15 minutes first", no_reset, std::nullopt, LimitWait{kNow + 15min, kNow, 1}},
      {"no reset: doubling", no_reset, LimitWait{kNow, kNow - 1h, 3},
       LimitWait{kNow + 2h, kNow - 1h, 4}},
      {"no reset: at most 2 hours", no_reset, LimitWait{kNow, kNow - 3h, 4},
       LimitWait{kNow + 2h, kNow - 3h, 5}},
      {"third wait is an hour", no_reset, LimitWait{kNow, kNow - 1h, 2},
       LimitWait{kNow + 1h, kNow - 1h, 3}},
      {"a day after the first limit: given up", no_reset, LimitWait{kNow, kNow - 24h, 9},
       std::nullopt},
      {"a reset past the day: given up", {kNow + 23h}, LimitWait{kNow, kNow - 2h, 1}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plan_limit_wait(c.limit, c.previous, kNow), c.expected) << c.name;
  }
}

TEST(LimitWait, TheNoticeGivesTheLocalTimeAndTheDateWhenNotToday) {
  EXPECT_EQ(limit_notice_text(Lang::En, "Claude Code", kNow + 2h + 5min, kClock),
            "⏳ **Claude Code's usage limit is reached.** This message will be answered at 15:05; "
            "the room's later messages follow it in order.");
  // 23:30 UTC is 02:30 of the next day here.
  EXPECT_EQ(limit_notice_text(Lang::En, "Codex", kNow + 13h + 30min, kClock),
            "⏳ **Codex's usage limit is reached.** This message will be answered at 02:30 on "
            "2027-01-03; the room's later messages follow it in order.");
  EXPECT_EQ(limit_notice_text(Lang::Tr, "Codex", kNow + 13h + 30min, kClock),
            "⏳ **Codex kullanım sınırına ulaşıldı.** Bu mesaj 03.01.2027 02:30 itibarıyla "
            "yanıtlanacak; odadaki sonraki mesajlar onun ardından sırayla yanıtlanır.");
}

}  // namespace
}  // namespace vrr::bridge
