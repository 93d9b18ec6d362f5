// The allow-list of who may make the assistant run anything, through the real bridge against
// the fake service and hub.

#include "answer_fixture.hpp"
#include "bridge/sender_access.hpp"
#include "journal/sqlite.hpp"

namespace vrr::bridge {
namespace {

class AllowListAnswerTest : public AnswerTest {
 protected:
  // Through the environment: the bridge reloads its configuration from it.
  ScopedEnv allowed_env_{"VONTARI_ALLOWED_USERS", "u1"};

  std::string state_of(const std::string& key) {
    runtime_.block_on(journal_->flush());
    auto db = journal::Db::open(home_ / ".vontari" / "journal.db");
    EXPECT_TRUE(db);
    if (!db) return "";
    auto stmt = db->prepare("SELECT state FROM messages WHERE key = ?1");
    EXPECT_TRUE(stmt);
    stmt->bind(1, std::string_view(key));
    auto found = stmt->step();
    if (!found || !*found) return "missing";
    return stmt->column_text(0);
  }
};

TEST_F(AllowListAnswerTest, AStrangerIsToldOncePerRoomAndNothingRuns) {
  journal_ = std::make_shared<journal::JournalWriter>(
      journal::JournalOptions{home_ / ".vontari" / "journal.db"});
  AppConfig cfg = answer_config();
  cfg.allowed_user_ids = {"u1"};
  connect(cfg);

  const std::string first = store_message("dm1", 3, "hello", "u2");
  ASSERT_TRUE(process(event_json("dm1", 3, "hello", first, "u2", "Can")));
  ASSERT_EQ(answers("dm1").size(), 1u);
  EXPECT_EQ(answers("dm1")[0].detail, stranger_refusal_text(Lang::En));
  EXPECT_EQ(answers("dm1")[0].reply_to, first);
  EXPECT_EQ(state_of(first), "refused");

  // Again in the same room, and a settings command: refused without a word.
  const std::string again = store_message("dm1", 3, "hello again", "u2");
  ASSERT_TRUE(process(event_json("dm1", 3, "hello again", again, "u2", "Can")));
  const std::string engine = store_message("dm1", 3, "/engine codex", "u2");
  ASSERT_TRUE(process(event_json("dm1", 3, "/engine codex", engine, "u2", "Can")));
  EXPECT_EQ(answers("dm1").size(), 1u);
  EXPECT_EQ(state_of(again), "refused");
  EXPECT_EQ(state_of(engine), "refused");
  auto room = AppConfig::load_room_override("dm1");
  EXPECT_FALSE(room && room->provider);

  // Another room hears it once too; a command that only shows still answers.
  const std::string other = store_message("dm2", 3, "/engine codex", "u2");
  ASSERT_TRUE(process(event_json("dm2", 3, "/engine codex", other, "u2", "Can")));
  ASSERT_EQ(answers("dm2").size(), 1u);
  EXPECT_EQ(answers("dm2")[0].detail, stranger_refusal_text(Lang::En));
  const std::string help = store_message("dm2", 3, "/help", "u2");
  ASSERT_TRUE(process(event_json("dm2", 3, "/help", help, "u2", "Can")));
  EXPECT_EQ(answers("dm2").size(), 2u);
  EXPECT_TRUE(tool_runs("claude").empty());

  // The listed user's message runs.
  const std::string listed = store_message("dm1", 3, "hello", "u1");
  ASSERT_TRUE(process(event_json("dm1", 3, "hello", listed)));
  EXPECT_EQ(tool_runs("claude").size(), 1u);
  EXPECT_EQ(answers("dm1").size(), 2u);
}

}  // namespace
}  // namespace vrr::bridge
