// GET /api/usage through the dashboard server: the day's and month's totals from the journal
// by the local calendar, behind the token.

#include "web/usage_routes.hpp"
#include "server_fixture.hpp"

#include <atomic>
#include <ctime>

namespace vrr::web {
namespace {

using journal::TimePoint;

// 2027-01-01 00:00 in a zone three hours east of UTC.
const TimePoint kNewYear = TimePoint(std::chrono::seconds(1798750800));

// Each test gets a server from ServerTest, a fixed time zone and a clock it sets itself. Rows are
// written to the journal file first with finished(); start_with_journal() then opens a
// JournalWriter on the same path and hands it to the server.
class UsageRoute : public ServerTest {
 protected:
  // Members are initialised before this body, so TZ is already set when tzset() reads it.
  UsageRoute() { ::tzset(); }
  ~UsageRoute() override {
    // The journal's thread goes before the zone it read.
    journal_.reset();
    // An explicit reset ends the override here; left to member destruction, it would end only
    // after the tzset() below.
    zone_.reset();
    ::tzset();
  }

  // One moment serves for opening, accepting and finishing, so a row cannot straddle a day or
  // month boundary. The Journal is closed again on return.
  void finished(const std::string& key, TimePoint at, std::optional<std::int64_t> in,
                std::optional<std::int64_t> out, std::optional<double> cost) {
    journal::Journal j = journal::Journal::open(path_, at);
    journal::AcceptedMessage m;
    m.key = key;
    m.room_id = "r";
    m.text = "t";
    ASSERT_TRUE(j.accept(m, at));
    journal::Outcome o{journal::State::answered, "a", {}, ""};
    o.input_tokens = in;
    o.output_tokens = out;
    o.cost_usd = cost;
    ASSERT_TRUE(j.finish(key, o, at));
  }

  void set_now(TimePoint now) {
    now_ms_ = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  }
  void start_with_journal(TimePoint now) {
    set_now(now);
    journal::JournalOptions options{path_};
    // The clock reads now_ms_ at each call, so set_now() can move the time while the server runs.
    options.clock = [this] { return TimePoint(std::chrono::milliseconds(now_ms_.load())); };
    journal_ = std::make_shared<journal::JournalWriter>(options);
    WebUiOptions web;
    web.journal = journal_;
    start({}, test::stand_in_dashboard_services(), std::move(web));
  }

  // POSIX counts offsets westward, so -3 means three hours east of UTC.
  std::optional<test::ScopedEnv> zone_{std::in_place, "TZ", "<+03>-3"};
  std::filesystem::path path_ = home_.path() / "journal.db";
  std::shared_ptr<journal::JournalWriter> journal_;
  std::atomic<std::int64_t> now_ms_{0};
};

TEST_F(UsageRoute, TotalsTodayAndThisMonthByTheLocalCalendar) {
  finished("30 November", kNewYear - std::chrono::hours(24 * 32), 1000, 1000, 10.0);
  finished("mid December", kNewYear - std::chrono::hours(24 * 16), 5, 5, std::nullopt);
  finished("last millisecond of the old year", kNewYear - 1ms, 100, 100, 1.0);
  // This is 21:00 on 31 December in UTC, so grouping by UTC would put the row in the old year.
  finished("at midnight", kNewYear, 20, 2, 0.25);
  finished("in the morning", kNewYear + 9h, 10, 1, std::nullopt);
  finished("nothing reported", kNewYear + 10h, std::nullopt, std::nullopt, std::nullopt);
  finished("tomorrow", kNewYear + 25h, 7, 7, 7.0);
  start_with_journal(kNewYear + 12h);

  const auto today =
      nlohmann::json::parse(R"({"answers":2,"cost_usd":0.25,"input_tokens":30,"output_tokens":3})");
  // Input is 20 + 10 + 7 = 37: tomorrow's row counts towards the month though it lies ahead of the
  // clock. The row with nothing reported is not among the answers.
  const auto january = nlohmann::json::parse(
      R"({"answers":3,"cost_usd":7.25,"input_tokens":37,"output_tokens":10})");
  EXPECT_EQ(call_json("GET", "/api/usage"),
            (nlohmann::json{{"success", true}, {"day", today}, {"month", january}}));

  // An hour before the new year: its rows belong to another day and month.
  set_now(kNewYear - 1h);
  const auto last_day = nlohmann::json::parse(
      R"({"answers":1,"cost_usd":1.0,"input_tokens":100,"output_tokens":100})");
  // 100 + 5 tokens; the 30 November row stays out, and the missing cost leaves the sum at 1.0.
  const auto december = nlohmann::json::parse(
      R"({"answers":2,"cost_usd":1.0,"input_tokens":105,"output_tokens":105})");
  EXPECT_EQ(call_json("GET", "/api/usage"),
            (nlohmann::json{{"success", true}, {"day", last_day}, {"month", december}}));

  auto refused = probe::parse_reply(
      probe::send_request(port_, probe::request("GET", "/api/usage", port_, std::nullopt, {})));
  EXPECT_EQ(refused.status_line, "HTTP/1.1 401 Unauthorized");
}

TEST_F(UsageRoute, WithoutAJournalTheReplySaysSo) {
  start();
  const auto body = call_json("GET", "/api/usage");
  EXPECT_EQ(body["success"], false);
  EXPECT_TRUE(body["error"].is_string());
}

TEST(UsageJson, AnAnswerShowsOnlyWhatItsEngineReported) {
  EXPECT_EQ(answer_usage_json({2112, 34, 0.0123}).dump(),
            R"({"cost_usd":0.0123,"input_tokens":2112,"output_tokens":34})");
  EXPECT_EQ(answer_usage_json({std::nullopt, 5, std::nullopt}).dump(), R"({"output_tokens":5})");
  // With no answers the token sums are 0 but the cost is null, which keeps an unknown cost apart
  // from a zero one.
  EXPECT_EQ(usage_totals_json({}).dump(),
            R"({"answers":0,"cost_usd":null,"input_tokens":0,"output_tokens":0})");
}

}  // namespace
}  // namespace vrr::web
