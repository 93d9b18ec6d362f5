/*
 * Exercises history search from the typed text to the JSON item. Typed words become a quoted
 * full-text expression, build_history_sql passes user input as parameters of one statement, and
 * Journal::history runs it on a real database file in a temporary folder. The fixture's tests
 * write rows through accept and finish and mostly compare the returned keys, whose order shows
 * sorting, filtering and paging. Others check that the full-text index stays in step with its
 * table through late answers, pruning and a schema upgrade.
 */
#include "journal/history.hpp"

#include "fakes/test_env.hpp"
#include "journal/journal.hpp"
#include "journal/schema.hpp"
#include "journal/sqlite.hpp"

#include <gtest/gtest.h>

namespace vrr::journal {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const TimePoint kHistoryNow = TimePoint(std::chrono::seconds(1'700'000'000));

TEST(HistoryQuery, TypedWordsBecomeQuotedFtsStrings) {
  struct Case {
    std::string_view typed;
    std::string_view expression;
  };
  // Each word between white space becomes one double-quoted string, and a quote inside it is
  // doubled. Inside quotes, OR, * and NEAR lose their meaning as FTS operators. Input without
  // words gives an empty expression.
  const Case cases[] = {
      {"", ""},
      {"  \t\n ", ""},
      {"deploy", R"("deploy")"},
      {"  deploy   the\tserver ", R"("deploy" "the" "server")"},
      {R"(foo" OR)", R"("foo""" "OR")"},
      {"*", R"("*")"},
      {"NEAR(a b)", R"q("NEAR(a" "b)")q"},
      {R"(")", R"("""")"},
      {"çalıştır", R"("çalıştır")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed));
    EXPECT_EQ(fts_match_expression(c.typed), c.expression);
  }
}

TEST(HistoryQuery, InputOnlyEverTravelsAsParametersAndTheLimitIsClamped) {
  HistoryQuery q;
  q.text = "x'); DROP TABLE messages; --";
  q.room_id = "r' OR 1=1 --";
  q.before = 42;
  q.limit = 10'000;
  SqlQuery sql = build_history_sql(q);
  EXPECT_EQ(sql.sql.find("DROP"), std::string::npos) << sql.sql;
  EXPECT_EQ(sql.sql.find("1=1"), std::string::npos) << sql.sql;
  // With all filters set, the order is text, room, before id, limit. The indexes below depend on
  // it, and std::get throws if a parameter holds another type than the one asked for.
  ASSERT_EQ(sql.params.size(), 4u);
  EXPECT_EQ(std::get<std::string>(sql.params[1]), "r' OR 1=1 --");
  EXPECT_EQ(std::get<std::int64_t>(sql.params[2]), 42);
  EXPECT_EQ(std::get<std::int64_t>(sql.params[3]), kHistoryMaxLimit);

  // A filter that is not set adds no parameter, so the limit moves from index 3 to index 0. A
  // limit of 0 is raised to 1, so there is a floor as well as a ceiling.
  q = HistoryQuery{};
  q.limit = 0;
  sql = build_history_sql(q);
  ASSERT_EQ(sql.params.size(), 1u);
  EXPECT_EQ(std::get<std::int64_t>(sql.params[0]), 1);
}

TEST(HistoryItemJson, TimesAreRfc3339UtcAndUsageIsNullWithoutTokenFigures) {
  EXPECT_EQ(rfc3339_utc(0), "1970-01-01T00:00:00Z");
  // Milliseconds are cut off, not rounded: 999 ms past second 20 still prints 20.
  EXPECT_EQ(rfc3339_utc(1'700'000'000'999), "2023-11-14T22:13:20Z");
  // Before 1970 the cut still goes to the earlier second. Plain integer division would turn -1 ms
  // into 0 and print the epoch itself.
  EXPECT_EQ(rfc3339_utc(-1), "1969-12-31T23:59:59Z");

  HistoryItem item;
  item.id = 7;
  item.key = "c7";
  item.room_id = "r1";
  item.prompt = "hi";
  item.state = "queued";
  item.accepted_at = 1'700'000'000'000;
  auto j = history_item_json(item);
  EXPECT_TRUE(j["finished_at"].is_null());
  EXPECT_TRUE(j["duration_ms"].is_null());
  EXPECT_TRUE(j["usage"].is_null());
  EXPECT_TRUE(j["response"].is_null());
  EXPECT_TRUE(j["sender_name"].is_null());

  // 1250 ms after 22:13:20 is 22:13:21.250: the printed time drops the fraction, while duration_ms
  // keeps it.
  item.finished_at = item.accepted_at + 1'250;
  // Token figures are enough for a usage object; the unknown cost stays in it as an explicit null.
  item.usage = HistoryUsage{120, 30, std::nullopt};
  j = history_item_json(item);
  EXPECT_EQ(j["finished_at"], "2023-11-14T22:13:21Z");
  EXPECT_EQ(j["duration_ms"], 1250);
  EXPECT_EQ(j["usage"],
            (nlohmann::json{{"input_tokens", 120}, {"output_tokens", 30}, {"cost_usd", nullptr}}));
}

// A journal with rows in two rooms, some answered.
class JournalHistory : public ::testing::Test {
 protected:
  void SetUp() override {
    journal_.emplace(Journal::open(home_.path() / "journal.db", kHistoryNow));
    ASSERT_TRUE(journal_->enabled());
  }

  // Accepts a row at kHistoryNow and, if an answer is given, finishes it two seconds later. Rows
  // share one acceptance time, so newest first has to come from the order of insertion. A failed
  // ASSERT here leaves only this helper, not the calling test.
  void add(const std::string& key, const std::string& room, const std::string& text,
           std::optional<std::string> answer = std::nullopt) {
    AcceptedMessage m;
    m.key = key;
    m.room_id = room;
    m.room_title = "Room " + room;
    m.author_name = "Ayşe";
    m.text = text;
    m.engine = "shell";
    ASSERT_TRUE(journal_->accept(m, kHistoryNow));
    if (answer) {
      ASSERT_TRUE(
          journal_->finish(key, Outcome{State::answered, *answer, {}, ""}, kHistoryNow + 2s));
    }
  }

  // Returns the keys in result order. A failed query gives an empty list but also records a
  // failure, so a test that expects no rows cannot pass on an error. The error text is evaluated
  // only when the expectation fails.
  std::vector<std::string> keys(HistoryQuery q) {
    auto items = journal_->history(q);
    EXPECT_TRUE(items) << items.error().full_text();
    std::vector<std::string> out;
    if (items) {
      for (const auto& i : *items) out.push_back(i.key);
    }
    return out;
  }

  HistoryQuery text(std::string t) {
    HistoryQuery q;
    q.text = std::move(t);
    return q;
  }

  // Declared before journal_, so C++ destroys the journal first, while the folder object still
  // exists.
  test::TempDir home_;
  std::optional<Journal> journal_;
};

using Keys = std::vector<std::string>;

TEST_F(JournalHistory, NewestFirstFilteredByRoomAndPagedById) {
  add("a1", "A", "first");
  add("b1", "B", "second");
  add("a2", "A", "third");
  add("a3", "A", "fourth");
  EXPECT_EQ(keys({}), (Keys{"a3", "a2", "b1", "a1"}));
  HistoryQuery room;
  room.room_id = "A";
  EXPECT_EQ(keys(room), (Keys{"a3", "a2", "a1"}));

  HistoryQuery page;
  page.room_id = "A";
  page.limit = 2;
  auto first = journal_->history(page);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), 2u);
  // The before id is exclusive: the first page held a3 and a2, so continuing from a2's id leaves
  // a1. The row b1 also has a smaller id, but the room filter drops it.
  page.before = first->back().id;
  EXPECT_EQ(keys(page), (Keys{"a1"}));
  HistoryQuery unknown;
  unknown.room_id = "nowhere";
  EXPECT_EQ(keys(unknown), Keys{});
}

TEST_F(JournalHistory, TextMatchesWordsOfThePromptOrOfTheAnswer) {
  add("p", "A", "please deploy the server", "done");
  add("r", "A", "what broke?", "the database migration failed");
  add("u", "B", "unanswered deploy");
  EXPECT_EQ(keys(text("deploy")), (Keys{"u", "p"}));
  // Matching ignores case, and this word occurs only in the answer of r, not in its prompt.
  EXPECT_EQ(keys(text("MIGRATION")), (Keys{"r"}));
  // Every word is required, in either text.
  EXPECT_EQ(keys(text("deploy done")), (Keys{"p"}));
  HistoryQuery in_b = text("deploy");
  in_b.room_id = "B";
  EXPECT_EQ(keys(in_b), (Keys{"u"}));
  HistoryQuery paged = text("deploy");
  paged.limit = 1;
  auto first = journal_->history(paged);
  ASSERT_TRUE(first && first->size() == 1u);
  EXPECT_EQ(first->front().key, "u");
  paged.before = first->front().id;
  EXPECT_EQ(keys(paged), (Keys{"p"}));
  // The answer arriving later is found too (the index follows updates).
  ASSERT_TRUE(journal_->finish("u", Outcome{State::answered, "rolled out", {}, ""}, kHistoryNow));
  EXPECT_EQ(keys(text("rolled")), (Keys{"u"}));
  // One word is from the prompt and one from the late answer, so indexing the answer must not push
  // the prompt out.
  EXPECT_EQ(keys(text("unanswered rolled")), (Keys{"u"}));
}

TEST_F(JournalHistory, QuerySyntaxInTheTextIsSearchedAsWordsNeverAnError) {
  add("q", "A", R"(say "foo" OR bar)", "ok");
  add("s", "A", "star * here");
  // These hold FTS5 operators, column filters, stray quotes and open brackets. The query has to
  // succeed for each of them, whether or not a row matches.
  for (std::string typed : {R"(foo" OR)", "*", R"(")", "NEAR(foo", "foo AND", "-foo", "^foo",
                            "foo:bar", "(", "\"\"\"\""}) {
    SCOPED_TRACE(typed);
    auto items = journal_->history(text(typed));
    EXPECT_TRUE(items) << items.error().full_text();
  }
  // Punctuation is not part of the indexed words, so the quoted strings still match the plain
  // words foo and OR in row q.
  EXPECT_EQ(keys(text(R"(foo" OR)")), (Keys{"q"}));
  EXPECT_EQ(keys(text("OR")), (Keys{"q"}));
}

TEST_F(JournalHistory, ItemsCarryTheRowAndItsUsageWhenTokensAreKnown) {
  add("c1", "A", "hello", "hi there");
  add("c2", "A", "again", "yes");
  {
    // A second connection fills in the usage columns, because add stores no token figures. The
    // block closes it before the journal reads.
    auto db = Db::open(home_.path() / "journal.db");
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec(
        "UPDATE messages SET input_tokens = 10, output_tokens = 4, cost = 0.5 WHERE key = 'c1'"));
  }
  auto items = journal_->history({});
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 2u);
  // Newest first puts c1, the row added first, at index 1.
  const HistoryItem& c1 = (*items)[1];
  EXPECT_EQ(c1.room_title, "Room A");
  EXPECT_EQ(c1.sender_name, std::optional<std::string>("Ayşe"));
  EXPECT_EQ(c1.response, std::optional<std::string>("hi there"));
  EXPECT_EQ(c1.engine, std::optional<std::string>("shell"));
  EXPECT_EQ(c1.state, "answered");
  // add finishes a row 2 s after accepting it, and item times are in milliseconds.
  EXPECT_EQ(c1.finished_at, c1.accepted_at + 2000);
  ASSERT_TRUE(c1.usage);
  EXPECT_EQ(c1.usage->input_tokens, 10);
  EXPECT_EQ(c1.usage->cost_usd, 0.5);
  EXPECT_FALSE((*items)[0].usage);
}

TEST_F(JournalHistory, PrunedRowsLeaveTheIndex) {
  add("old", "A", "ancient words");
  // Pruning as of 48 h after the row was accepted, with 24 h kept, puts it past the limit.
  ASSERT_TRUE(journal_->prune(kHistoryNow + 48h, 24h));
  EXPECT_EQ(keys(text("ancient")), Keys{});
  // The integrity-check insert below is an FTS5 command and stores no row. It fails when the index
  // and its content table disagree, so a successful exec is the proof.
  auto db = Db::open(home_.path() / "journal.db");
  ASSERT_TRUE(db);
  // The index agrees with its table.
  EXPECT_TRUE(db->exec("INSERT INTO messages_fts (messages_fts) VALUES ('integrity-check')"));
}

TEST_F(JournalHistory, ReadOnlyOpenReadsWhileTheWriterHoldsTheFile) {
  add("c1", "A", "hello", "hi");
  auto reader = Journal::open_read_only(home_.path() / "journal.db");
  ASSERT_TRUE(reader) << reader.error().full_text();
  // Accepted after the reader was opened, yet counted below: the reader sees later commits, not
  // the state at its opening.
  add("c2", "A", "later hello");
  auto items = reader->history(text("hello"));
  ASSERT_TRUE(items);
  EXPECT_EQ(items->size(), 2u);
  // A read-only open must not create a file: a missing path reports NotFound and leaves nothing
  // behind.
  auto missing = Journal::open_read_only(home_.path() / "none.db");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().root_kind(), ErrorKind::NotFound);
  EXPECT_FALSE(fs::exists(home_.path() / "none.db"));
}

TEST(JournalHistorySchema, RowsFromBeforeTheIndexAreFoundAfterTheUpgrade) {
  test::TempDir home;
  const fs::path path = home.path() / "journal.db";
  {
    // A file as the first schema left it, holding an answered row.
    auto db = Db::open(path);
    ASSERT_TRUE(db);
    ASSERT_TRUE(migrate(*db, 1));
    ASSERT_TRUE(
        db->exec("INSERT INTO messages (key, room_id, room_kind, text, state, accepted_at, answer) "
                 "VALUES ('k', 'r', 1, 'legacy prompt', 'answered', 1, 'legacy answer');"));
  }
  // An older schema is refused on a read-only open, which cannot migrate the file. The ordinary
  // open below upgrades it, after which the same row can be searched.
  auto before = Journal::open_read_only(path);
  ASSERT_FALSE(before);
  EXPECT_EQ(before.error().root_kind(), ErrorKind::InvalidData);

  Journal j = Journal::open(path, kHistoryNow);
  ASSERT_TRUE(j.enabled());
  HistoryQuery q;
  // The word "answer" occurs only in the stored answer, so a match needs the upgrade to index
  // existing answers as well as prompts. The row's acceptance time of 1 does not hide it, as
  // history has no age limit.
  q.text = "legacy answer";
  auto items = j.history(q);
  ASSERT_TRUE(items) << items.error().full_text();
  ASSERT_EQ(items->size(), 1u);
  EXPECT_EQ(items->front().key, "k");
}

}  // namespace
}  // namespace vrr::journal
