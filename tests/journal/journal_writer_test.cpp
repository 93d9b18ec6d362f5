/*
 * Tests the writer that takes journal calls in order and carries them out without making the
 * caller wait. Awaiting a call such as unfinished shows the effect of what was handed over before
 * it, and destroying the writer completes what is still queued. The options come from two optional
 * strings, and old rows are pruned when the writer opens its file.
 */
#include "journal/journal_writer.hpp"

#include "fakes/test_env.hpp"
#include "util/runtime.hpp"

#include <gtest/gtest.h>

namespace vrr::journal {
namespace {

using namespace std::chrono_literals;

AcceptedMessage message(std::string key) {
  AcceptedMessage m;
  m.key = std::move(key);
  m.room_id = "r";
  m.text = "t";
  return m;
}

TEST(JournalOptions, FromTheEnvironment) {
  struct Case {
    std::optional<std::string> enabled, days;
    bool on;
    long keep_days;
  };
  // A first value that trims to 0 turns the journal off, whatever the days say. Days that are not
  // a positive whole number fall back to 90.
  const Case cases[] = {
      {std::nullopt, std::nullopt, true, 90},
      {"1", "7", true, 7},
      {" 0 ", std::nullopt, false, 0},
      {"0", "7", false, 0},
      {"", "30 ", true, 30},
      {std::nullopt, "0", true, 90},
      {std::nullopt, "-3", true, 90},
      {std::nullopt, "2x", true, 90},
  };
  for (const Case& c : cases) {
    auto options = journal_options(c.enabled, c.days, "/x/journal.db");
    ASSERT_EQ(options.has_value(), c.on) << c.enabled.value_or("-") << " " << c.days.value_or("-");
    if (options) {
      EXPECT_EQ(options->keep, std::chrono::hours(24 * c.keep_days)) << c.days.value_or("-");
      EXPECT_EQ(options->path, "/x/journal.db");
    }
  }
}

TEST(JournalWriter, KeepsTheOrderOfWritesAndFinishesThemBeforeItGoes) {
  test::TempDir home;
  const auto path = home.path() / "journal.db";
  Runtime rt(2);
  {
    JournalWriter writer(JournalOptions{path});
    auto rows = rt.block_on([&]() -> Task<std::vector<UnfinishedMessage>> {
      for (int i = 0; i < 50; ++i) writer.accept(message("m" + std::to_string(i)));
      writer.start("m3");
      writer.finish("m4", Outcome{State::answered, "a", {}, ""});
      co_await writer.mark_post_started("m5");
      co_return co_await writer.unfinished(24h);
    }());
    ASSERT_EQ(rows.size(), 49u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // m4 was finished, so the rows after it move up by one: index 3 is m3 and index 4 is m5.
      EXPECT_EQ(rows[i].message.key, "m" + std::to_string(i < 4 ? i : i + 1));
    }
    EXPECT_EQ(rows[3].state, State::running);
    EXPECT_TRUE(rows[4].post_started);
    // Handed over last, without waiting: the writer's end must still write them.
    writer.finish("m0", Outcome{State::failed, "", {}, "exit 1"});
    writer.accept(message("late"));
  }
  Journal j = Journal::open(path, std::chrono::system_clock::now());
  auto rows = j.unfinished(std::chrono::system_clock::now(), 24h);
  ASSERT_TRUE(rows);
  // Still 49: m0 left and "late" came in.
  ASSERT_EQ(rows->size(), 49u);
  EXPECT_EQ(rows->front().message.key, "m1");
  EXPECT_EQ(rows->back().message.key, "late");
  rt.shutdown();
}

TEST(JournalWriter, PrunesOldRowsWhenItOpens) {
  test::TempDir home;
  const auto path = home.path() / "journal.db";
  const auto now = std::chrono::system_clock::now();
  {
    Journal j = Journal::open(path, now);
    ASSERT_TRUE(j.accept(message("old"), now - 8 * 24h));
    ASSERT_TRUE(j.accept(message("new"), now - 1h));
  }
  Runtime rt(2);
  JournalOptions options{path};
  options.keep = 7 * 24h;
  JournalWriter writer(options);
  // Asking for 30 days rules out the query's own age limit: the 8-day-old row can only be missing
  // because opening pruned it at 7 days.
  auto rows = rt.block_on(writer.unfinished(24 * 30h));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows.front().message.key, "new");
}

}  // namespace
}  // namespace vrr::journal
