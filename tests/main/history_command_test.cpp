// `history` through the real binary over a journal prepared in the run's home folder, which
// stays open for writing meanwhile, as a running dashboard would hold it.

#include "fakes/test_env.hpp"
#include "journal/journal.hpp"
#include "main/binary_runner.hpp"
#include "main/history_texts.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vrr::app {
namespace {

using namespace std::chrono_literals;
using vrr::testing::BinaryResult;
using vrr::testing::BinaryRun;
using vrr::testing::run_binary;

const journal::TimePoint kCliNow = journal::TimePoint(std::chrono::seconds(1'700'000'000));

class HistoryCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    journal_.emplace(journal::Journal::open(home_.path() / ".vontari" / "journal.db", kCliNow));
    ASSERT_TRUE(journal_->enabled());
    add("c1", "r1", "Standup", "deploy the server\nplease", "Deployed in 3 steps.");
    add("c2", "r2", "Ops", "what broke", "the migration failed");
  }

  void add(const std::string& key, const std::string& room, const std::string& title,
           const std::string& text, const std::string& answer) {
    journal::AcceptedMessage m;
    m.key = key;
    m.room_id = room;
    m.room_title = title;
    m.author_name = "Ayşe";
    m.text = text;
    m.engine = "shell";
    ASSERT_TRUE(journal_->accept(m, kCliNow));
    ASSERT_TRUE(journal_->finish(key, journal::Outcome{journal::State::answered, answer, {}, ""},
                                 kCliNow + 2500ms));
  }

  BinaryResult history(std::vector<std::string> args, std::string lang = "en") {
    BinaryRun run;
    run.args = {"history"};
    run.args.insert(run.args.end(), args.begin(), args.end());
    run.home = home_.path();
    run.env = {{"VONTARI_LANG", lang}};
    return run_binary(run);
  }

  test::TempDir home_;
  std::optional<journal::Journal> journal_;
};

TEST_F(HistoryCommand, PrintsTheMessagesNewestFirstInTheUsersLanguage) {
  auto en = history({});
  ASSERT_EQ(en.exit_code, 0) << en.err;
  const auto second =
      en.out.find("#2  2023-11-14 22:13:20 UTC · Ops · Ayşe · shell · answered · 2.5 s");
  const auto first = en.out.find("#1  2023-11-14 22:13:20 UTC · Standup");
  ASSERT_NE(second, std::string::npos) << en.out;
  ASSERT_NE(first, std::string::npos) << en.out;
  EXPECT_LT(second, first);
  EXPECT_NE(en.out.find("  ❯ deploy the server please\n  ↳ Deployed in 3 steps.\n"),
            std::string::npos)
      << en.out;

  auto tr = history({"--room", "r1"}, "tr");
  ASSERT_EQ(tr.exit_code, 0) << tr.err;
  EXPECT_NE(tr.out.find("· yanıtlandı ·"), std::string::npos) << tr.out;
  EXPECT_EQ(tr.out.find("Ops"), std::string::npos) << tr.out;
  auto none = history({"--search", "nothing-like-this"}, "tr");
  EXPECT_EQ(none.out, "Geçmişte mesaj yok.\n");
}

TEST_F(HistoryCommand, JsonIsTheApiShapeAndSearchesPromptAndAnswer) {
  auto r = history({"--json", "--search", "MIGRATION"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto j = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << r.out;
  EXPECT_EQ(j["success"], true);
  ASSERT_EQ(j["items"].size(), 1u);
  EXPECT_EQ(j["items"][0]["key"], "c2");
  EXPECT_EQ(j["items"][0]["finished_at"], "2023-11-14T22:13:22Z");
  EXPECT_EQ(j["items"][0]["duration_ms"], 2500);

  // With no writer left, the file is read all the same.
  journal_.reset();
  auto limited = nlohmann::json::parse(history({"--json", "--limit", "1"}).out, nullptr, false);
  ASSERT_EQ(limited["items"].size(), 1u);
  EXPECT_EQ(limited["items"][0]["key"], "c2");
}

TEST(HistoryCommandWithoutJournal, SaysThereIsNothingAndCreatesNoFile) {
  test::TempDir home;
  BinaryRun run;
  run.args = {"history"};
  run.home = home.path();
  run.env = {{"VONTARI_LANG", "en"}};
  auto r = run_binary(run);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "No messages in the history.\n");
  EXPECT_FALSE(std::filesystem::exists(home.path() / ".vontari" / "journal.db"));
}

TEST(HistoryReport, LongTextsAreCutOnOneLineAndUsageIsShown) {
  journal::HistoryItem item;
  item.id = 3;
  item.room_id = "r";
  item.prompt = std::string(150, 'x');
  item.state = "failed";
  item.engine = "codex";
  item.model = "gpt-5";
  item.finished_at = 400;
  item.usage = journal::HistoryUsage{1200, 80, 0.0125};
  const std::string text = history_report({item}, Lang::En);
  EXPECT_NE(text.find("#3  1970-01-01 00:00:00 UTC · r · User · codex (gpt-5) · failed · 400 ms · "
                      "1200 in / 80 out, $0.0125\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  ❯ " + std::string(99, 'x') + "…\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace vrr::app
