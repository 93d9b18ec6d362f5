// The journal of accepted messages: what a run records, and the messages a restart left
// unanswered taken up at the next connection. The bridge is real and connected to the fake
// service and hub.

#include "answer_fixture.hpp"
#include "bridge/intake_rules.hpp"
#include "bridge/message_journal.hpp"
#include "bridge/round_trip_texts.hpp"
#include "journal/sqlite.hpp"

namespace vrr::bridge {
namespace {

using journal::State;

journal::AcceptedMessage shell_row(std::string key, std::string room, std::string text) {
  journal::AcceptedMessage m;
  m.key = key;
  m.comment_id = key;
  m.room_id = std::move(room);
  m.room_kind = vontari::wire_value(vontari::RoomKind::DirectMessage);
  m.room_title = "Direct Message";
  m.author_id = "u1";
  m.text_author_id = "u1";
  m.author_name = "Ayşe Yılmaz";
  m.text = std::move(text);
  m.shell_like = true;
  m.engine = "shell";
  return m;
}

class JournalAnswerTest : public AnswerTest {
 protected:
  // Through the environment: the bridge reloads its configuration from it.
  ScopedEnv approve_env_{"AUTO_APPROVE_SHELL", "true"};
  ScopedEnv allowed_env_{"VONTARI_ALLOWED_SHELL_USERS", "u1"};

  AppConfig shell_config() const {
    AppConfig c = answer_config();
    c.auto_approve_shell = true;
    c.allowed_shell_user_ids = {"u1"};
    return c;
  }
  std::filesystem::path journal_path() const { return home_ / ".vontari" / "journal.db"; }

  // "state|answer|detail" of a row, read beside the bridge's own connection.
  std::string row(const std::string& key) {
    return value(key, "state || '|' || coalesce(answer, '') || '|' || coalesce(exit_detail, '')");
  }
  // One SQL expression over a row's columns, as text.
  std::string value(const std::string& key, const std::string& expression) {
    runtime_.block_on(journal_->flush());
    auto db = journal::Db::open(journal_path());
    EXPECT_TRUE(db);
    if (!db) return "";
    auto stmt = db->prepare("SELECT " + expression + " FROM messages WHERE key = ?1");
    EXPECT_TRUE(stmt);
    stmt->bind(1, std::string_view(key));
    auto found = stmt->step();
    if (!found || !*found) return "missing";
    return stmt->column_text(0);
  }
};

TEST_F(JournalAnswerTest, AnAnswerAndACommandAreJournaledWithWhatWasPosted) {
  journal_ = std::make_shared<journal::JournalWriter>(journal::JournalOptions{journal_path()});
  connect(shell_config());
  const std::string id = store_message("dm1", 3, "$ echo journaled");
  ASSERT_TRUE(process(event_json("dm1", 3, "$ echo journaled", id)));
  ASSERT_EQ(answers("dm1").size(), 1u);
  EXPECT_EQ(row(id), "answered|journaled|");

  const std::string cmd = store_message("dm1", 3, "/help");
  ASSERT_TRUE(process(event_json("dm1", 3, "/help", cmd)));
  ASSERT_EQ(answers("dm1").size(), 2u);
  EXPECT_EQ(row(cmd), "answered|" + answers("dm1")[1].detail + "|");

  // Refused before any run: journaled as refused with the refusal posted.
  const std::string refused = store_message("dm2", 3, "$ ls", "u2");
  ASSERT_TRUE(process(event_json("dm2", 3, "$ ls", refused, "u2", "Can")));
  EXPECT_EQ(row(refused).rfind("refused|" + shell_refusal_text(Lang::En), 0), 0u) << row(refused);
  EXPECT_TRUE(runtime_.block_on(journal_->unfinished(std::chrono::hours(24))).empty());
}

TEST_F(JournalAnswerTest, TheNamesOfTheFilesSentWithAnAnswerAreJournaled) {
  journal_ = std::make_shared<journal::JournalWriter>(journal::JournalOptions{journal_path()});
  connect(shell_config());
  const auto chart = home_ / "out" / "chart.png";
  std::filesystem::create_directories(chart.parent_path());
  const std::string c = chart.string();
  const std::string text = "$ printf PNGDATA > '" + c + "'; echo 'file://" + c + "'";
  const std::string id = store_message("dm1", 3, text);
  ASSERT_TRUE(process(event_json("dm1", 3, text, id)));
  ASSERT_EQ(answers("dm1").size(), 1u);
  ASSERT_EQ(answers("dm1")[0].file_ids.size(), 1u);
  EXPECT_EQ(value(id, "coalesce(uploads, '')"), R"(["chart.png"])");
}

// The series named exactly `series` in the exposition text; nothing when absent.
std::optional<double> exposed(const std::string& text, const std::string& series) {
  const auto at = text.find("\n" + series + " ");
  if (at == std::string::npos) return std::nullopt;
  return std::stod(text.substr(at + series.size() + 2));
}

TEST_F(JournalAnswerTest, TheUsageAnEngineReportedIsJournaledCountedAndSentLive) {
  journal_ = std::make_shared<journal::JournalWriter>(journal::JournalOptions{journal_path()});
  connect(shell_config());
  std::vector<TaskEventPayload> live;
  std::mutex live_m;
  auto live_guard = listen_live([&](const TaskEventPayload& p) {
    std::lock_guard lock(live_m);
    live.push_back(p);
  });
  auto usage_of = [&](const std::string& key) {
    return value(key,
                 "coalesce(input_tokens, 'null') || '|' || coalesce(output_tokens, 'null') || '|' "
                 "|| coalesce(cost, 'null')");
  };

  // The fake claude reports 12 fresh input tokens, 100 written to and 2,000 read from the
  // cache, 34 output tokens and $0.0123.
  const std::string asked = store_message("dm1", 3, "hello");
  ASSERT_TRUE(process(event_json("dm1", 3, "hello", asked)));
  ASSERT_EQ(answers("dm1").size(), 1u);
  EXPECT_EQ(usage_of(asked), "2112|34|0.0123");

  // The shell reports nothing, and nothing is made up for it.
  const std::string shell = store_message("dm1", 3, "$ echo hi");
  ASSERT_TRUE(process(event_json("dm1", 3, "$ echo hi", shell)));
  ASSERT_EQ(answers("dm1").size(), 2u);
  EXPECT_EQ(usage_of(shell), "null|null|null");

  const std::string text = bridge_->state().metrics->render_text();
  EXPECT_EQ(exposed(text, R"(vontari_tokens_total{engine="claude-code",direction="input"})"), 2112);
  EXPECT_EQ(exposed(text, R"(vontari_tokens_total{engine="claude-code",direction="output"})"), 34);
  EXPECT_EQ(exposed(text, R"(vontari_cost_usd_total{engine="claude-code"})"), 0.0123);
  EXPECT_EQ(text.find(R"(engine="shell",direction)"), std::string::npos) << text;

  std::lock_guard lock(live_m);
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live[0].usage, (providers::Usage{2112, 34, 0.0123}));
  EXPECT_EQ(live[1].usage, std::nullopt);
}

TEST_F(JournalAnswerTest,
       ARestartAnswersWhatWasLeftOnceInRoomOrderButNeverRepostsAnUnconfirmedPost) {
  const auto now = std::chrono::system_clock::now();
  {
    journal::Journal j = journal::Journal::open(journal_path(), now);
    ASSERT_TRUE(j.enabled());
    // dm1: one running when the process died, one waiting behind it.
    ASSERT_TRUE(j.accept(shell_row("c1", "dm1", "$ echo first"), now - 3s));
    ASSERT_TRUE(j.start("c1", now - 3s));
    ASSERT_TRUE(j.accept(shell_row("c2", "dm1", "$ echo second"), now - 2s));
    // dm2: its answer's post went out unconfirmed.
    ASSERT_TRUE(j.accept(shell_row("c3", "dm2", "$ echo maybe posted"), now - 2s));
    ASSERT_TRUE(j.start("c3", now - 2s));
    ASSERT_TRUE(j.mark_post_started("c3", now - 1s));
    // dm3: too old to answer now; dm4: already answered.
    ASSERT_TRUE(j.accept(shell_row("c4", "dm3", "$ echo stale"), now - std::chrono::hours(25)));
    ASSERT_TRUE(j.accept(shell_row("c5", "dm4", "$ echo done"), now - 1s));
    ASSERT_TRUE(j.finish("c5", journal::Outcome{State::answered, "done", {}, ""}, now));
  }
  journal_ = std::make_shared<journal::JournalWriter>(journal::JournalOptions{journal_path()});
  connect(shell_config());

  ASSERT_TRUE(wait_for_answers("dm1", 2));
  // A run journals its end once its post is confirmed, a moment after the service has it.
  EXPECT_TRUE(eventually([&] { return row("c2").rfind("answered|", 0) == 0; }, 5s)) << row("c2");
  const auto dm1 = answers("dm1");
  EXPECT_EQ(dm1[0].detail, interrupted_line(Lang::En) + "\n\nfirst");
  EXPECT_EQ(dm1[0].reply_to, "c1");
  EXPECT_EQ(dm1[1].detail, "second");
  EXPECT_EQ(row("c1"), "answered|" + dm1[0].detail + "|");
  EXPECT_EQ(row("c2"), "answered|second|");
  EXPECT_EQ(row("c3").rfind("failed||the answer's post went out", 0), 0u) << row("c3");
  EXPECT_EQ(row("c4").rfind("queued|", 0), 0u);

  // A delivery of a recovered comment after the restart is not answered again, and nothing
  // else comes later.
  ASSERT_TRUE(process(event_json("dm1", 3, "$ echo second", std::string("c2"))));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(answers("dm1").size(), 2u);
  EXPECT_TRUE(answers("dm2").empty());
  EXPECT_TRUE(answers("dm3").empty());
  EXPECT_TRUE(answers("dm4").empty());
}

}  // namespace
}  // namespace vrr::bridge
