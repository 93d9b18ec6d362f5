// GET /api/history through the dashboard server over a real journal: the token rule, the
// items' shape, search and paging through the query string, and the parameters refused.

#include "web/history_routes.hpp"

#include <atomic>
#include "journal/journal_writer.hpp"
#include "server_fixture.hpp"

namespace vrr::web {
namespace {

TEST(HistoryParams, FormEncodedValuesAndTheirLimits) {
  // Both "+" and "%20" decode to a space, and "%2F" to a slash. The unknown parameter x is
  // ignored, and a limit of 500 is lowered to the maximum instead of being refused.
  auto q = parse_history_params("q=deploy+the%20server&room=r%2F1&limit=500&before=9&x=1");
  ASSERT_TRUE(q) << q.error().full_text();
  EXPECT_EQ(q->text, "deploy the server");
  EXPECT_EQ(q->room_id, std::optional<std::string>("r/1"));
  EXPECT_EQ(q->limit, journal::kHistoryMaxLimit);
  EXPECT_EQ(q->before, std::optional<std::int64_t>(9));

  // A parameter with an empty value counts as not given, so the result equals a default query.
  auto empty = parse_history_params("q=&room=&limit=&before=");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, journal::HistoryQuery{});

  // Each string breaks one rule. "%31%2E5" decodes to "1.5", so numbers are checked after
  // decoding; the row of nines does not fit in 64 bits; and the last text is one character over
  // the limit.
  for (const std::string& bad : std::vector<std::string>{
           "limit=0", "limit=-3", "limit=ten", "limit=5x", "before=0", "before=%31%2E5",
           "before=99999999999999999999", "q=" + std::string(kMaxHistoryText + 1, 'a')}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_history_params(bad));
  }
}

class HistoryRoute : public ServerTest {
 protected:
  // The writer has to exist before the history service captures it, and start comes last because
  // the services are moved into it.
  void SetUp() override {
    journal::JournalOptions options;
    options.path = home_.path() / "journal.db";
    // The server's copy of the writer outlives this fixture: the clock owns what it reads.
    options.clock = [now = now_] { return journal::TimePoint(std::chrono::milliseconds(*now)); };
    writer_ = std::make_shared<journal::JournalWriter>(options);
    DashboardServices services = test::stand_in_dashboard_services();
    // The lambda holds its own shared pointer, so the writer lives as long as the service that
    // calls it.
    services.history = [w = writer_](journal::HistoryQuery q) { return w->history(std::move(q)); };
    start({}, std::move(services));
  }

  // Stores one finished message and moves the clock by hand: 1.5 s between accept and finish, then
  // 10 s more, so the next message is accepted 11.5 s after this one. The flush is awaited so that
  // a request made after the return finds the message.
  void add(const std::string& key, const std::string& text, const std::string& answer) {
    journal::AcceptedMessage m;
    m.key = key;
    m.room_id = "room-" + key;
    m.room_title = "Title " + key;
    m.author_name = "Ayşe";
    m.text = text;
    m.engine = "shell";
    writer_->accept(m);
    *now_ += 1500;
    writer_->finish(key, journal::Outcome{journal::State::answered, answer, {}, ""});
    *now_ += 10'000;
    runtime_.block_on(writer_->flush());
  }

  // Keeps the order of the reply, so a comparison with Keys checks the sorting as well as the
  // content.
  std::vector<std::string> keys(const nlohmann::json& reply) {
    std::vector<std::string> out;
    for (const auto& item : reply["items"]) out.push_back(item["key"].get<std::string>());
    return out;
  }

  // Milliseconds since the epoch; read on the writer's thread too.
  std::shared_ptr<std::atomic<std::int64_t>> now_ =
      std::make_shared<std::atomic<std::int64_t>>(1'700'000'000'000);
  std::shared_ptr<journal::JournalWriter> writer_;
};

using Keys = std::vector<std::string>;

TEST_F(HistoryRoute, NeedsTheToken) {
  // The request is built by hand here to leave the token out.
  auto r = probe::parse_reply(
      probe::send_request(port_, probe::request("GET", "/api/history", port_, std::nullopt, {})));
  EXPECT_EQ(r.status_line, "HTTP/1.1 401 Unauthorized");
}

TEST_F(HistoryRoute, ItemsNewestFirstWithRfc3339TimesAndSearchInPromptOrAnswer) {
  add("c1", "deploy the server", "deployed");
  add("c2", "what time is it", "noon");
  auto all = call_json("GET", "/api/history");
  EXPECT_EQ(all["success"], true);
  EXPECT_EQ(keys(all), (Keys{"c2", "c1"}));
  // Index 1 is the older message, since the newest comes first.
  const auto& c1 = all["items"][1];
  EXPECT_EQ(c1["room_id"], "room-c1");
  EXPECT_EQ(c1["room_title"], "Title c1");
  EXPECT_EQ(c1["sender_name"], "Ayşe");
  EXPECT_EQ(c1["prompt"], "deploy the server");
  EXPECT_EQ(c1["response"], "deployed");
  EXPECT_EQ(c1["engine"], "shell");
  EXPECT_TRUE(c1["model"].is_null());
  EXPECT_EQ(c1["state"], "answered");
  // The clock starts at 1,700,000,000 s, which is this time. The finish is 1.5 s later, and the
  // text drops the half second (22:13:21) while duration_ms keeps it as 1500.
  EXPECT_EQ(c1["accepted_at"], "2023-11-14T22:13:20Z");
  EXPECT_EQ(c1["finished_at"], "2023-11-14T22:13:21Z");
  EXPECT_EQ(c1["duration_ms"], 1500);
  EXPECT_TRUE(c1["usage"].is_null());
  EXPECT_TRUE(c1["id"].is_number_integer());

  EXPECT_EQ(keys(call_json("GET", "/api/history?q=noon")), (Keys{"c2"}));
  // The search ignores case and matches both words although "the" stands between them in the
  // prompt.
  EXPECT_EQ(keys(call_json("GET", "/api/history?q=DEPLOY+server")), (Keys{"c1"}));
  // The query decodes to foo, a double quote and OR. It must be taken as ordinary text that finds
  // nothing, not fail as search syntax.
  EXPECT_EQ(keys(call_json("GET", "/api/history?q=foo%22+OR")), Keys{});
  EXPECT_EQ(keys(call_json("GET", "/api/history?room=room-c1")), (Keys{"c1"}));
  auto page = call_json("GET", "/api/history?limit=1");
  EXPECT_EQ(keys(page), (Keys{"c2"}));
  // The id passed as before is itself excluded: with the id of c2, the next page starts at c1.
  const auto before = std::to_string(page["items"][0]["id"].get<std::int64_t>());
  EXPECT_EQ(keys(call_json("GET", "/api/history?limit=1&before=" + before)), (Keys{"c1"}));
}

TEST_F(HistoryRoute, MalformedParametersGet400WithTheErrorObject) {
  for (std::string target :
       {"/api/history?limit=abc", "/api/history?before=-1", "/api/history?limit=0"}) {
    SCOPED_TRACE(target);
    auto r = call("GET", target);
    EXPECT_EQ(r.status_line, "HTTP/1.1 400 Bad Request");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    auto j = nlohmann::json::parse(r.body, nullptr, false);
    EXPECT_EQ(j["success"], false);
    EXPECT_TRUE(j["error"].is_string());
  }
}

class HistoryRouteWithoutJournal : public ServerTest {
 protected:
  void SetUp() override { start(); }
};

// Without a history service the route still reports success with an empty list, so a caller needs
// no special case.
TEST_F(HistoryRouteWithoutJournal, AnswersSuccessWithNoItems) {
  EXPECT_EQ(call_json("GET", "/api/history?q=x"),
            (nlohmann::json{{"items", nlohmann::json::array()}, {"success", true}}));
}

}  // namespace
}  // namespace vrr::web
