/*
 * Feeds sample tool output to the limit readers at a fixed instant and compares the complete
 * answer. That answer has three forms: no value when the text is not about a limit, a limit
 * without a time when the reset is absent or cannot be placed, and a limit with an absolute time.
 * Small helpers bind a text to its reader, so one parameterized test serves the three tools. The
 * check on finished commands stands apart, because it looks at both output streams and gives only
 * yes or no.
 */
#include "providers/usage_limit.hpp"
#include "providers/command_runner.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace vrr::providers {
namespace {

using namespace std::chrono;

// 2027-01-02 10:00 UTC; the computer is at UTC+3 (Europe/Istanbul), so 13:00 local.
const WallTime kNow = WallTime(sys_days(2027y / January / 2)) + 10h;
// The zone name is needed besides the offset: a text that says "(Europe/Istanbul)" can then be
// recognised as local time.
const LocalClock kIstanbul{kNow, 3h, "Europe/Istanbul"};

// Expected times are written in UTC, three hours behind the local times in the texts: 3pm in
// Istanbul is 12h here.
WallTime utc(year_month_day day, hours h, minutes m = 0min) {
  return WallTime(sys_days(day)) + h + m;
}

struct LimitCase {
  // Becomes part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  std::function<std::optional<UsageLimit>(const LocalClock&)> read;
  std::optional<UsageLimit> expected;
};

// An empty outer optional, which differs from limited(std::nullopt): that one is a limit whose
// reset time is unknown.
const std::optional<UsageLimit> kNotLimited;
std::optional<UsageLimit> limited(std::optional<WallTime> at) {
  return UsageLimit{at};
}

// The lambda copies the text, because it runs long after this parameter is gone. is_error matters:
// the same limit text in a result that was no error must not count, since a model may merely have
// quoted it.
std::function<std::optional<UsageLimit>(const LocalClock&)> claude(std::string text,
                                                                   bool is_error = true) {
  return [=](const LocalClock& c) { return claude_usage_limit(text, is_error, c); };
}
std::function<std::optional<UsageLimit>(const LocalClock&)> codex(std::string text) {
  return [=](const LocalClock& c) { return codex_usage_limit(text, c); };
}
std::function<std::optional<UsageLimit>(const LocalClock&)> agy(std::string text) {
  return [=](const LocalClock& c) { return antigravity_usage_limit(text, c); };
}

class UsageLimitSamples : public ::testing::TestWithParam<LimitCase> {};

// Some results worked out: Jan 3rd 1:15 AM local is Jan 2 22:15 UTC; 22:00 at +09:00 is 13:00 UTC;
// 2h19m7s after 10:00 UTC is 12:19:07. A time already past stays on its day: 9:05 AM, read at
// 13:00 local, gives 06:05 UTC today and is not moved to tomorrow. New York is neither UTC nor the
// local zone, so that limit has no time.
TEST_P(UsageLimitSamples, ReadTheLimitAndItsReset) {
  EXPECT_EQ(GetParam().read(kIstanbul), GetParam().expected);
}

// Texts as the tools print them (Claude Code and Codex from their released builds;
// Antigravity's in the shape its Google back end reports quota errors).
INSTANTIATE_TEST_SUITE_P(
    Tools, UsageLimitSamples,
    ::testing::Values(
        LimitCase{"ClaudeUnixReset", claude("Claude AI usage limit reached|1798891200"),
                  limited(WallTime(seconds(1798891200)))},
        LimitCase{"ClaudeUnixResetInThePast", claude("Claude AI usage limit reached|1700000000"),
                  limited(WallTime(seconds(1700000000)))},
        LimitCase{"ClaudeUnixTextThatWasNoError",
                  claude("Claude AI usage limit reached|1798891200", false), kNotLimited},
        LimitCase{"ClaudeLocalZone",
                  claude("You\u2019ve hit your limit \u00b7 resets 3pm (Europe/Istanbul)"),
                  limited(utc(2027y / January / 2, 12h))},
        LimitCase{"ClaudeUtc", claude("You've hit your usage limit \u00b7 resets 3:30pm (UTC)"),
                  limited(utc(2027y / January / 2, 15h, 30min))},
        LimitCase{"ClaudeZoneItCannotPlace",
                  claude("You've hit your limit \u00b7 resets 3pm (America/New_York)"),
                  limited(std::nullopt)},
        LimitCase{"ClaudeDateAndTime",
                  claude("You've hit your session limit \u00b7 resets Jan 5, 9am"),
                  limited(utc(2027y / January / 5, 6h))},
        LimitCase{"ClaudeNoReset", claude("5-hour limit reached"), limited(std::nullopt)},
        LimitCase{"ClaudeOtherError", claude("API Error: 500 Internal server error"), kNotLimited},
        LimitCase{
            "CodexToday",
            codex(
                R"({"type":"error","message":"You\u2019ve hit your usage limit. Upgrade to Pro (https://chatgpt.com/explore/pro), visit https://chatgpt.com/settings/usage to purchase more credits or try again at 3:45 PM."})"
                "\n"),
            limited(utc(2027y / January / 2, 12h, 45min))},
        LimitCase{"CodexTodayInThePast",
                  codex("You've hit your usage limit. Try again at 9:05 AM."),
                  limited(utc(2027y / January / 2, 6h, 5min))},
        LimitCase{"CodexOtherDay",
                  codex("{\"type\":\"turn.failed\",\"error\":{\"message\":\"You've hit your usage "
                        "limit. Try again at Jan 3rd, 2027 1:15 AM.\"}}"),
                  limited(utc(2027y / January / 2, 22h, 15min))},
        LimitCase{"CodexNoTime",
                  codex("You've hit your usage limit. To get more access now, send a request to "
                        "your admin"),
                  limited(std::nullopt)},
        LimitCase{"CodexOtherError", codex("stream disconnected before completion"), kNotLimited},
        LimitCase{"AntigravityResetAfter",
                  agy("RESOURCE_EXHAUSTED: You have exhausted your capacity on this model. Your "
                      "quota will reset after 2h19m7s."),
                  limited(kNow + 2h + 19min + 7s)},
        LimitCase{"AntigravityOffsetTime",
                  agy("429 RESOURCE_EXHAUSTED: quota exceeded; retry after "
                      "2027-01-02T22:00:00+09:00"),
                  limited(utc(2027y / January / 2, 13h))},
        LimitCase{"AntigravityNoTime", agy("Quota exceeded for quota metric 'Requests'"),
                  limited(std::nullopt)},
        LimitCase{"AntigravityOtherError", agy("Error: connection refused"), kNotLimited}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

// The three commands fail with the same exit code, so only their text can tell them apart. The
// first hides the message inside a JSON result on stdout, the second prints it plainly on stderr.
TEST(UsageLimitOutput, IsFoundInEitherStream) {
  BoundedCommandOutput in_stdout{
      "{\"is_error\":true,\"result\":\"Claude AI usage limit "
      "reached|1798891200\"}",
      "", ExitStatus::from_code(1)};
  BoundedCommandOutput in_stderr{"", "You've hit your usage limit. Try again at 3:45 PM.",
                                 ExitStatus::from_code(1)};
  BoundedCommandOutput other{"", "error: no such session", ExitStatus::from_code(1)};
  EXPECT_TRUE(names_usage_limit(in_stdout));
  EXPECT_TRUE(names_usage_limit(in_stderr));
  EXPECT_FALSE(names_usage_limit(other));
}

}  // namespace
}  // namespace vrr::providers
