/*
 * Checks usage totals per period and the local calendar days and months they are summed over.
 * LocalZone fixes the time zone, local_day and local_month turn an instant into a period, and
 * usage_between adds up the answers that finished inside one. The last test joins these through
 * JournalWriter, whose injected clock decides both when rows finish and what counts as today and
 * this month.
 */
#include "journal/journal_writer.hpp"
#include "journal/usage_periods.hpp"

#include "fakes/test_env.hpp"
#include "util/runtime.hpp"

#include <gtest/gtest.h>

#include <ctime>
#include <mutex>

namespace vrr::journal {
namespace {

using namespace std::chrono_literals;

TimePoint at_unix(std::int64_t seconds) {
  return TimePoint(std::chrono::seconds(seconds));
}

// The process's local zone for one scope, as a POSIX rule (no zone files needed).
class LocalZone {
 public:
  // env_ is initialised before the body runs, so tzset already reads the new rule.
  explicit LocalZone(std::string rule) : env_("TZ", std::move(rule)) { ::tzset(); }
  ~LocalZone() { ::tzset(); }

 private:
  test::ScopedEnv env_;
};

// POSIX offsets count westward, so 5 means UTC-5 and -3 means UTC+3. M3.2.0 and M11.1.0 are the
// second Sunday of March and the first Sunday of November.
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";
constexpr const char* kIstanbul = "<+03>-3";

TEST(UsagePeriods, FollowTheLocalCalendar) {
  {
    LocalZone zone(kNewYork);
    // 2026-03-08 is the day the clocks go forward: midnight is 05:00 UTC, the next one 04:00.
    const TimePoint midnight = at_unix(1772946000);
    const Period day{midnight, at_unix(1773028800)};
    EXPECT_EQ(local_day(midnight), day);
    EXPECT_EQ(local_day(at_unix(1772989200)), day);  // noon
    // Periods are half-open: the last millisecond belongs to the day, while day.to already starts
    // the next one.
    EXPECT_EQ(local_day(day.to - 1ms), day);
    EXPECT_EQ(local_day(midnight - 1ms).to, midnight);
    EXPECT_EQ(day.to - day.from, 23h);
    // March starts at 05:00 UTC and April at 04:00 UTC, because the clock change lies between
    // them. The month is therefore 743 h long, not 744.
    EXPECT_EQ(local_month(midnight), (Period{at_unix(1772341200), at_unix(1775016000)}));
  }
  {
    LocalZone zone(kIstanbul);
    // Local midnight of the new year is 21:00 UTC on 31 December.
    const TimePoint new_year = at_unix(1798750800);
    EXPECT_EQ(local_day(new_year).from, new_year);
    EXPECT_EQ(local_month(new_year).from, new_year);
    EXPECT_EQ(local_month(new_year - 1ms).to, new_year);
    EXPECT_EQ(local_day(new_year - 1ms), (Period{new_year - 24h, new_year}));
  }
}

AcceptedMessage usage_row(std::string key, std::string engine) {
  AcceptedMessage m;
  m.key = std::move(key);
  m.room_id = "r";
  m.text = "t";
  m.engine = std::move(engine);
  return m;
}

Outcome used(std::optional<std::int64_t> in, std::optional<std::int64_t> out,
             std::optional<double> cost) {
  Outcome o{State::answered, "a", {}, ""};
  o.input_tokens = in;
  o.output_tokens = out;
  o.cost_usd = cost;
  return o;
}

TEST(UsageTotals, SumTheAnswersThatFinishedInThePeriod) {
  test::TempDir home;
  const TimePoint start = at_unix(1772946000);
  Journal j = Journal::open(home.path() / "journal.db", start);
  ASSERT_TRUE(j.enabled());
  struct Row {
    std::string key;
    TimePoint finished;
    Outcome outcome;
  };
  const Row rows[] = {
      {"just before", start - 1ms, used(1000, 100, 1.0)},
      {"on the boundary", start, used(20, 2, 0.25)},
      {"inside", start + 5h, used(10, std::nullopt, std::nullopt)},
      {"no usage", start + 6h, used(std::nullopt, std::nullopt, std::nullopt)},
      {"only cost", start + 7h, used(std::nullopt, std::nullopt, 0.5)},
      {"at the end", start + 24h, used(7, 7, 7.0)},
  };
  for (const Row& row : rows) {
    // Acceptance is one second earlier, so "on the boundary" was accepted before the period yet
    // still counts: the finishing time decides.
    ASSERT_TRUE(j.accept(usage_row(row.key, "claude-code"), row.finished - 1s));
    ASSERT_TRUE(j.finish(row.key, row.outcome, row.finished));
  }
  // Accepted in the period but still running: not counted.
  ASSERT_TRUE(j.accept(usage_row("running", "codex"), start + 1h));

  auto day = j.usage_between(start, start + 24h);
  ASSERT_TRUE(day) << day.error().full_text();
  // Three answers count: 20 + 10 input tokens, 2 output tokens and 0.25 + 0.5 cost. "no usage" is
  // left out even of the count, and "at the end" belongs to the next period.
  EXPECT_EQ(*day, (UsageTotals{3, 30, 2, 0.75}));

  auto tokens_only = j.usage_between(start + 1h, start + 6h);
  ASSERT_TRUE(tokens_only);
  // Only "inside" falls in this range. Its missing output adds up to 0, but a cost that nobody
  // reported stays nullopt, apart from a real cost of zero.
  EXPECT_EQ(*tokens_only, (UsageTotals{1, 10, 0, std::nullopt}));

  auto empty = j.usage_between(start + 8h, start + 9h);
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, UsageTotals{});

  EXPECT_EQ(*Journal::disabled().usage_between(start, start + 24h), UsageTotals{});
}

TEST(UsageTotals, TheWriterReportsTodayAndThisMonthByItsClock) {
  LocalZone zone(kIstanbul);
  test::TempDir home;
  const TimePoint new_year = at_unix(1798750800);
  std::mutex m;
  TimePoint now = new_year - 2 * 24h;
  JournalOptions options{home.path() / "journal.db"};
  // The clock refers to m and now, which are declared before the writer and so outlive it. The
  // lock allows it to be called from another thread.
  options.clock = [&] {
    std::lock_guard lock(m);
    return now;
  };
  auto set_now = [&](TimePoint t) {
    std::lock_guard lock(m);
    now = t;
  };
  Runtime rt(2);
  JournalWriter writer(options);
  // Neither write is awaited, and the next call moves the clock at once. The expected totals hold
  // only if the writer takes the time when it is called, not when the row is stored.
  auto finish_at = [&](std::string key, TimePoint t, std::int64_t tokens) {
    set_now(t);
    writer.accept(usage_row(key, "local-api"));
    writer.finish(key, used(tokens, tokens, std::nullopt));
  };
  finish_at("december", new_year - 2 * 24h, 1);
  finish_at("last minute of the year", new_year - 1min, 10);
  finish_at("first minute of the year", new_year + 1min, 100);

  set_now(new_year + 2h);
  auto report = rt.block_on(writer.usage_report());
  ASSERT_TRUE(report);
  EXPECT_EQ(report->day, (UsageTotals{1, 100, 100, std::nullopt}));
  EXPECT_EQ(report->month, (UsageTotals{1, 100, 100, std::nullopt}));

  // With the clock set back to 31 December, the January row lies past the end of both periods. The
  // day has 10 tokens, the month 1 + 10 = 11 from two answers.
  set_now(new_year - 30s);
  report = rt.block_on(writer.usage_report());
  ASSERT_TRUE(report);
  EXPECT_EQ(report->day, (UsageTotals{1, 10, 10, std::nullopt}));
  EXPECT_EQ(report->month, (UsageTotals{2, 11, 11, std::nullopt}));
  rt.shutdown();
}

}  // namespace
}  // namespace vrr::journal
