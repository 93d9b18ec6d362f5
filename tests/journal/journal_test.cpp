/*
 * Tests the journal of accepted messages on real SQLite files in temporary folders. A message
 * enters as queued through accept, moves to running with start or to waiting with wait, and leaves
 * the unfinished list once finish stores its outcome; retry puts it back in the queue. Times are
 * passed in by the tests, so age limits and pruning can be checked to the exact boundary. The rest
 * covers reopening, damaged or unusable paths, and which schema versions are migrated or refused.
 */
#include "journal/journal.hpp"

#include "fakes/test_env.hpp"
#include "journal/schema.hpp"
#include "journal/sqlite.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

namespace vrr::journal {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const TimePoint kNow = TimePoint(std::chrono::seconds(1'700'000'000));

// The key also serves as comment id and goes into the text, so two rows differ in more than the
// key when whole messages are compared.
AcceptedMessage message(std::string key, std::string room) {
  AcceptedMessage m;
  m.key = key;
  m.comment_id = key;
  m.room_id = std::move(room);
  m.room_kind = 1;
  m.room_title = "Room";
  m.author_id = "u1";
  m.author_name = "Ayşe";
  m.text = "question " + key;
  m.engine = "shell";
  return m;
}

// The mask keeps the permission bits and drops the file type. A failed stat gives -1, which no
// real mode equals, so a missing file fails the comparison.
int mode_of(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 0777);
}

// Keys of the unfinished rows under a 24 h age limit, in the order the journal returns them. A
// failed read records a test failure and gives an empty list.
std::vector<std::string> unfinished_keys(const Journal& j, TimePoint now = kNow) {
  auto rows = j.unfinished(now, 24h);
  EXPECT_TRUE(rows) << rows.error().full_text();
  std::vector<std::string> keys;
  if (rows) {
    for (const auto& r : *rows) keys.push_back(r.message.key);
  }
  return keys;
}

TEST(Journal, CreatesAPrivateFileInAPrivateFolderAndKeepsRowsAcrossReopen) {
  test::TempDir home;
  // The state folder is not created here, so open has to make it. Modes 0700 and 0600 leave access
  // to the owner alone.
  const fs::path path = home.path() / "state" / "journal.db";
  {
    Journal j = Journal::open(path, kNow);
    ASSERT_TRUE(j.enabled());
    ASSERT_TRUE(j.accept(message("c1", "r1"), kNow));
  }
  EXPECT_EQ(mode_of(path), 0600);
  EXPECT_EQ(mode_of(path.parent_path()), 0700);
  // The first journal went out of scope above, so what this one returns must have come from the
  // file.
  Journal again = Journal::open(path, kNow);
  ASSERT_TRUE(again.enabled());
  auto rows = again.unfinished(kNow, 24h);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->front().message, message("c1", "r1"));
  EXPECT_EQ(rows->front().state, State::queued);
  EXPECT_FALSE(rows->front().post_started);
}

TEST(Journal, UnfinishedRowsComeInAcceptanceOrderAndLeaveWhenFinished) {
  test::TempDir home;
  Journal j = Journal::open(home.path() / "journal.db", kNow);
  // Same millisecond for b1 and a2: the order they were accepted in still holds.
  ASSERT_TRUE(j.accept(message("a1", "A"), kNow - 3s));
  ASSERT_TRUE(j.accept(message("b1", "B"), kNow - 2s));
  ASSERT_TRUE(j.accept(message("a2", "A"), kNow - 2s));
  ASSERT_TRUE(j.accept(message("a3", "A"), kNow - 1s));
  // Inserted last but dated 25 h back, so the 24 h limit leaves it out.
  ASSERT_TRUE(j.accept(message("old", "A"), kNow - 25h));
  // Accepting a known key again changes nothing.
  ASSERT_TRUE(j.accept(message("a1", "A"), kNow));
  ASSERT_TRUE(j.start("a1", kNow));
  ASSERT_TRUE(j.mark_post_started("a2", kNow));
  ASSERT_TRUE(j.finish("a3", Outcome{State::answered, "done", {"out.txt"}, "exit 0"}, kNow));

  auto rows = j.unfinished(kNow, 24h);
  ASSERT_TRUE(rows);
  // Five keys were accepted: old is past the age limit and a3 is finished, which leaves three.
  ASSERT_EQ(rows->size(), 3u);
  // Had the second accept of a1 stored its time, kNow, the row would now sort last instead of
  // first.
  EXPECT_EQ((*rows)[0].message.key, "a1");
  EXPECT_EQ((*rows)[0].state, State::running);
  EXPECT_EQ((*rows)[1].message.key, "b1");
  EXPECT_EQ((*rows)[2].message.key, "a2");
  // Marking a post as started sets a flag beside the state and does not finish the row, so it
  // stays in the list.
  EXPECT_TRUE((*rows)[2].post_started);

  // retry takes the running row back to queued and raises the attempt count, here to 2.
  ASSERT_TRUE(j.retry("a1"));
  rows = j.unfinished(kNow, 24h);
  ASSERT_TRUE(rows);
  EXPECT_EQ((*rows)[0].state, State::queued);
  EXPECT_EQ((*rows)[0].attempts, 2);

  // The same row is ended three times, so the later rounds also show that finish accepts a row
  // that has already ended. None of the three states brings it back into the list.
  for (State end : {State::failed, State::stopped, State::refused}) {
    ASSERT_TRUE(j.finish("b1", Outcome{end, "", {}, ""}, kNow));
    EXPECT_EQ(unfinished_keys(j), (std::vector<std::string>{"a1", "a2"})) << state_name(end);
  }
}

TEST(Journal, CommandsAreJournaledAnsweredWithTheirReply) {
  test::TempDir home;
  const fs::path path = home.path() / "journal.db";
  {
    Journal j = Journal::open(path, kNow);
    auto cmd = message("cmd", "A");
    cmd.is_command = true;
    // One call stores both the command and its reply, already answered, so it does not appear
    // among the unfinished rows and needs no finish.
    ASSERT_TRUE(j.record_command(cmd, "Model: x", kNow));
    EXPECT_TRUE(unfinished_keys(j).empty());
  }
  auto db = Db::open(path);
  ASSERT_TRUE(db);
  auto answer = db->query_text("SELECT state || '|' || answer FROM messages WHERE key = 'cmd'");
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, std::optional<std::string>("answered|Model: x"));
}

TEST(Journal, LongAnswersAreCutAtACharacterBoundary) {
  EXPECT_EQ(cut_utf8("abc", 10), "abc");
  EXPECT_EQ(cut_utf8("abc", 2), "ab");
  // "ş" is two bytes: a cut inside it drops it whole.
  EXPECT_EQ(cut_utf8("aş", 2), "a");
  // The euro sign takes three bytes, after the one byte of "a". A limit of 3 would keep only two
  // of them, so the cut falls back to 1; a limit of 4 keeps the sign whole.
  EXPECT_EQ(cut_utf8("a€b", 3), "a");
  EXPECT_EQ(cut_utf8("a€b", 4), "a€");

  test::TempDir home;
  const fs::path path = home.path() / "journal.db";
  {
    Journal j = Journal::open(path, kNow);
    ASSERT_TRUE(j.accept(message("c", "A"), kNow));
    ASSERT_TRUE(j.finish(
        "c", Outcome{State::answered, std::string(kMaxAnswerBytes + 10, 'x'), {}, ""}, kNow));
  }
  auto db = Db::open(path);
  ASSERT_TRUE(db);
  // SQLite's length counts characters for text, which equals the byte count here because the
  // answer is plain ASCII.
  auto length = db->query_text("SELECT length(answer) FROM messages");
  ASSERT_TRUE(length);
  EXPECT_EQ(*length, std::optional<std::string>(std::to_string(kMaxAnswerBytes)));
}

TEST(Journal, PruneRemovesOnlyRowsOlderThanTheKeptDays) {
  test::TempDir home;
  Journal j = Journal::open(home.path() / "journal.db", kNow);
  ASSERT_TRUE(j.accept(message("old", "A"), kNow - 91 * 24h));
  // Exactly 90 days old is still kept: pruning removes only what is strictly older.
  ASSERT_TRUE(j.accept(message("edge", "A"), kNow - 90 * 24h));
  ASSERT_TRUE(j.accept(message("new", "A"), kNow - 1h));
  auto removed = j.prune(kNow, 90 * 24h);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, 1);
  // Asked as of one hour after edge was accepted, since at kNow the 24 h limit would hide it. The
  // row new is dated after that moment and is listed too, so the limit only cuts off old rows.
  EXPECT_EQ(unfinished_keys(j, kNow - 90 * 24h + 1h), (std::vector<std::string>{"edge", "new"}));
}

TEST(Journal, ACorruptFileIsMovedAsideAndANewOneStarted) {
  test::TempDir home;
  const fs::path path = home.path() / "journal.db";
  {
    std::ofstream out(path, std::ios::binary);
    // These bytes lack the header SQLite expects, so the file cannot be read as a database.
    out << std::string(8192, '\x5a');
  }
  Journal j = Journal::open(path, kNow);
  ASSERT_TRUE(j.enabled());
  EXPECT_TRUE(j.accept(message("c1", "A"), kNow));
  EXPECT_EQ(unfinished_keys(j), std::vector<std::string>{"c1"});
  // The suffix is the time given to open, in Unix seconds. The unchanged size below shows that the
  // damaged file was kept, not emptied.
  const fs::path aside = home.path() / "journal.db.corrupt-1700000000";
  ASSERT_TRUE(fs::exists(aside));
  EXPECT_EQ(fs::file_size(aside), 8192u);
}

TEST(Journal, APlaceThatCannotHoldTheFileLeavesTheJournalOffAndEveryCallANoOp) {
  test::TempDir home;
  // A plain file where the folder should be: nothing can be created below it (even by root).
  const fs::path blocker = home.path() / "not-a-folder";
  { std::ofstream(blocker) << "x"; }
  Journal j = Journal::open(blocker / "journal.db", kNow);
  EXPECT_FALSE(j.enabled());
  // On a disabled journal the calls report success, so callers can go on without checking
  // enabled() first.
  EXPECT_TRUE(j.accept(message("c1", "A"), kNow));
  EXPECT_TRUE(j.start("c1", kNow));
  EXPECT_TRUE(j.finish("c1", Outcome{}, kNow));
  EXPECT_TRUE(unfinished_keys(j).empty());
}

TEST(JournalSchema, MigratesAFileWithoutVersionsAndRefusesOneFromANewerProgram) {
  test::TempDir home;
  const fs::path path = home.path() / "journal.db";
  {
    // Version 0: a file some earlier run left with unrelated content.
    auto db = Db::open(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("CREATE TABLE scratch (x INTEGER); INSERT INTO scratch VALUES (7);"));
    // A file without a version of its own reads as version 0 and not as an error, which lets the
    // ordinary migration pick it up.
    auto v = schema_version(*db);
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, 0);
  }
  {
    // An unversioned but valid database is upgraded in place, not treated as corrupt.
    Journal j = Journal::open(path, kNow);
    ASSERT_TRUE(j.enabled());
    ASSERT_TRUE(j.accept(message("c1", "A"), kNow));
  }
  {
    auto db = Db::open(path);
    ASSERT_TRUE(db);
    auto v = schema_version(*db);
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, kSchemaVersion);
    // Migrating the current version again is a no-op that keeps the rows.
    ASSERT_TRUE(migrate(*db));
    auto count = db->query_text("SELECT COUNT(*) FROM messages");
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, std::optional<std::string>("1"));
    // A version this code does not know must be refused with InvalidData, because there is no step
    // that leads back from it.
    ASSERT_TRUE(db->exec("UPDATE schema_version SET version = 99"));
    auto refused = migrate(*db);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().root_kind(), ErrorKind::InvalidData);
  }
  // A newer program's file is left as it is: no journal, and nothing moved aside.
  Journal j = Journal::open(path, kNow);
  // Unlike the corrupt file, this one is not replaced by a new journal. The scan below looks for
  // the suffix that moving it aside would have left.
  EXPECT_FALSE(j.enabled());
  EXPECT_TRUE(fs::exists(path));
  for (const auto& entry : fs::directory_iterator(home.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".corrupt-"), std::string::npos);
  }
}

TEST(Sqlite, ValuesTravelAsBoundParametersNeverAsSql) {
  test::TempDir home;
  auto db = Db::open(home.path() / "t.db");
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->exec("CREATE TABLE t (v TEXT)"));
  const std::string hostile = "x'); DROP TABLE t; --";
  auto insert = db->prepare("INSERT INTO t (v) VALUES (?1)");
  ASSERT_TRUE(insert);
  // Bound to ?1, as SQLite counts parameters from 1. Pasted into the statement, the quote in this
  // text would end the literal; bound, it comes back unchanged.
  insert->bind(1, std::string_view(hostile));
  ASSERT_TRUE(insert->run());
  auto back = db->query_text("SELECT v FROM t");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, std::optional<std::string>(hostile));
  // Misspelt SQL already fails in prepare, before anything runs, and SQLite's own message is part
  // of the error text.
  auto bad = db->prepare("SELEC nonsense");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().full_text().find("syntax error"), std::string::npos);
}

}  // namespace
}  // namespace vrr::journal

namespace vrr::journal {
namespace {

// A waiting row is found after a restart with its time even when its acceptance is older than
// the age limit of the other rows, and a start or an end takes it out of waiting.
TEST(Journal, WaitingRowsKeepTheirLimitAcrossAReopen) {
  test::TempDir home;
  const fs::path path = home.path() / "journal.db";
  // Compared as a whole after the reopen, so all three values have to survive storage.
  const LimitWait wait{kNow + 2h, kNow - 30h, 3};
  {
    Journal j = Journal::open(path, kNow - 40h);
    ASSERT_TRUE(j.accept(message("old", "A"), kNow - 40h));
    ASSERT_TRUE(j.accept(message("stale", "A"), kNow - 40h));
    ASSERT_TRUE(j.start("old", kNow - 40h));
    ASSERT_TRUE(j.wait("old", wait));
  }
  Journal j = Journal::open(path, kNow);
  auto rows = j.unfinished(kNow, 24h);
  ASSERT_TRUE(rows);
  // Both rows were accepted 40 h ago, past the 24 h limit. Only the waiting one is returned; the
  // queued one is dropped.
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].message.key, "old");
  EXPECT_EQ((*rows)[0].state, State::waiting);
  EXPECT_EQ((*rows)[0].limit, std::optional<LimitWait>(wait));

  // Once running again, the row falls under the ordinary age limit, and at 40 h it drops out of
  // the list.
  ASSERT_TRUE(j.start("old", kNow));
  rows = j.unfinished(kNow, 24h);
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->empty());
  EXPECT_EQ(parse_state("waiting"), std::optional<State>(State::waiting));
}

}  // namespace
}  // namespace vrr::journal
