// /healthz and /metrics through the dashboard server: the health states, the token rule of
// the metrics, and the Host and Origin rules both still obey.

#include "server_fixture.hpp"

namespace vrr::web {
namespace {

using metrics::HubStatus;
using probe::parse_reply;
using probe::request;
using probe::send_request;

// The tests set state directly on metrics_ and read it back over HTTP, which works because the
// server is given the same object.
class HealthRoutes : public ServerTest {
 protected:
  void SetUp() override {
    WebUiOptions options;
    options.metrics = metrics_;
    start({}, test::stand_in_dashboard_services(), std::move(options));
  }
  // A missing token sends no credentials at all, which differs from sending a wrong one. The extra
  // text goes in as raw header lines, so each line passed must bring its own "\r\n".
  probe::ParsedReply get(std::string_view target, std::optional<std::string> token = std::nullopt,
                         std::string_view extra = {}) {
    return parse_reply(send_request(port_, request("GET", target, port_, token, {}, extra)));
  }
  // The initializer runs before SetUp, so the options there receive an object that already exists.
  std::shared_ptr<metrics::BridgeMetrics> metrics_ = std::make_shared<metrics::BridgeMetrics>();
};

TEST_F(HealthRoutes, HealthzIsOkOnlyWhileConnectedAndSaysWhyOtherwise) {
  struct Case {
    HubStatus status;
    const char* reason;
  };
  for (auto [status, reason] :
       {Case{HubStatus::NotStarted, "bridge not started"},
        Case{HubStatus::SignedOut, "not signed in"},
        Case{HubStatus::Connecting, "connecting to the hub"},
        Case{HubStatus::Reconnecting, "hub connection lost, reconnecting"}}) {
    SCOPED_TRACE(reason);
    metrics_->set_hub_status(status);
    auto r = get("/healthz");
    EXPECT_EQ(r.status_line, "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    // The body is parsed before the comparison, so the order of its keys does not matter here. The
    // 200 reply below is compared as exact text instead.
    EXPECT_EQ(nlohmann::json::parse(r.body),
              (nlohmann::json{{"reason", reason}, {"status", "unavailable"}}));
  }
  metrics_->set_hub_status(HubStatus::Connected);
  // No token needed, and a token changes nothing.
  for (auto token : {std::optional<std::string>{}, std::optional<std::string>{token_}}) {
    auto r = get("/healthz", token);
    EXPECT_EQ(r.status_line, "HTTP/1.1 200 OK");
    EXPECT_EQ(r.body, R"({"status":"ok"})");
  }
}

TEST_F(HealthRoutes, MetricsNeedTheBearerToken) {
  metrics_->message(metrics::MessageState::Answered);
  auto r = get("/metrics", token_);
  EXPECT_EQ(r.status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(r.header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
  // The newline in the search string ends the value, so a count of 10 would not match. The
  // expected 1 comes from the single message counted at the start of the test.
  EXPECT_NE(r.body.find("vontari_messages_total{state=\"answered\"} 1\n"), std::string::npos);
  EXPECT_EQ(r.header("Content-Length"), std::to_string(r.body.size()));

  // One request has no token and the other has a wrong one of 64 characters. Both get the same
  // 401, and the body must not contain the name of a metric.
  for (auto token :
       {std::optional<std::string>{}, std::optional<std::string>{std::string(64, 'b')}}) {
    auto refused = get("/metrics", token);
    EXPECT_EQ(refused.status_line, "HTTP/1.1 401 Unauthorized");
    EXPECT_EQ(refused.body.find("vontari_"), std::string::npos);
  }
  // The token in the query is the page's sign-in, not a scraper's.
  EXPECT_EQ(get("/metrics?token=" + token_).status_line, "HTTP/1.1 401 Unauthorized");
}

TEST_F(HealthRoutes, BothObeyTheHostAndOriginRulesAndOnlyAnswerGet) {
  // The hub is connected and the requests below carry the valid token, so a refusal can come only
  // from the rule being tested.
  metrics_->set_hub_status(HubStatus::Connected);
  for (const char* target : {"/healthz", "/metrics"}) {
    SCOPED_TRACE(target);
    auto cross = get(target, token_, "Origin: http://evil.example\r\n");
    EXPECT_EQ(cross.status_line, "HTTP/1.1 403 Forbidden");
    // This request is written by hand because its Host must name a foreign host. The port is still
    // the right one, so the name alone has to cause the 403.
    std::string rebound = std::string("GET ") + target +
                          " HTTP/1.1\r\nHost: evil.example:" + std::to_string(port_) +
                          "\r\nAuthorization: Bearer " + token_ + "\r\n\r\n";
    EXPECT_EQ(parse_reply(send_request(port_, rebound)).status_line, "HTTP/1.1 403 Forbidden");
    // The wrong method is answered with 404, not 405, and the status line is compared with its
    // capitals.
    auto post = parse_reply(send_request(port_, request("POST", target, port_, token_)));
    EXPECT_EQ(post.status_line, "HTTP/1.1 404 NOT FOUND");
  }
}

// The messages an engine's usage limit holds back, for the dashboard.
TEST_F(HealthRoutes, WaitingMessagesNeedTheTokenAndComeSoonestFirst) {
  using std::chrono::sys_days;
  using namespace std::chrono_literals;
  const auto day = sys_days(std::chrono::year(2027) / 1 / 2);
  // The later entry, at 15:00, is added before the one at 09:30, so a list in insertion order
  // would fail the checks below.
  metrics_->waiting().set({"k-late", "r-2", "Task two", "codex", day + 15h});
  metrics_->waiting().set({"k-soon", "r-1", "Task one", "claude-code", day + 9h + 30min});
  EXPECT_EQ(get("/api/waiting").status_line, "HTTP/1.1 401 Unauthorized");
  auto r = get("/api/waiting", token_);
  EXPECT_EQ(r.status_line, "HTTP/1.1 200 OK");
  const auto body = nlohmann::json::parse(r.body);
  ASSERT_EQ(body["waiting"].size(), 2u);
  // The whole object is compared, so an extra field would fail; the key "k-soon" used for set and
  // remove is not part of the reply. Both time fields give the same instant, 09:30 UTC on 2
  // January 2027, once as text and once in milliseconds.
  EXPECT_EQ(body["waiting"][0], (nlohmann::json{{"room_id", "r-1"},
                                                {"room_title", "Task one"},
                                                {"engine", "claude-code"},
                                                {"retry_at", "2027-01-02T09:30:00Z"},
                                                {"retry_at_ms", 1798882200000}}));
  EXPECT_EQ(body["waiting"][1]["room_id"], "r-2");
  // Answered or stopped: gone from the list.
  metrics_->waiting().remove("k-soon");
  metrics_->waiting().remove("k-late");
  // With nothing waiting, the reply still holds the "waiting" field as an empty array, not null.
  EXPECT_EQ(nlohmann::json::parse(get("/api/waiting", token_).body),
            (nlohmann::json{{"waiting", nlohmann::json::array()}}));
}

}  // namespace
}  // namespace vrr::web
