#include "metrics/registry.hpp"
#include "metrics/bridge_metrics.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace vrr::metrics {
namespace {

TEST(Histogram, AValueOnABoundCountsInThatBucketAndLargerOnesOnlyInInf) {
  Histogram h({1, 0.1, 10});  // given out of order
  for (double v : {0.05, 0.1, 0.5, 1.0, 50.0}) h.observe(v);
  HistogramSample s = h.snapshot({});
  EXPECT_EQ(s.bounds, (std::vector<double>{0.1, 1, 10}));
  EXPECT_EQ(s.cumulative, (std::vector<std::uint64_t>{2, 4, 4}));
  EXPECT_EQ(s.count, 5u);
  EXPECT_DOUBLE_EQ(s.sum, 51.65);
}

TEST(Registry, FamiliesKeepTheirOrderAndEachLabelSetItsOwnMetric) {
  Registry r;
  auto& c = r.counter("c_total", "c", {"state"});
  auto& g = r.gauge("g", "g");
  c.with({"a"}).add();
  c.with({"a"}).add(2);
  c.with({"b"}).add(-5);  // a counter never goes down
  g.with({}).add(3);
  g.with({}).add(-1);
  auto snap = r.snapshot();
  ASSERT_EQ(snap.size(), 2u);
  EXPECT_EQ(snap[0].name, "c_total");
  ASSERT_EQ(snap[0].samples.size(), 2u);
  EXPECT_EQ(snap[0].samples[0].labels, (Labels{{"state", "a"}}));
  EXPECT_EQ(snap[0].samples[0].value, 3);
  EXPECT_EQ(snap[0].samples[1].value, 0);
  EXPECT_EQ(snap[1].samples.at(0).value, 2);
}

TEST(Registry, UpdatesFromManyThreadsAreAllCounted) {
  Registry r;
  auto& c = r.counter("c_total", "c", {"k"});
  auto& h = r.histogram("h", "h", {}, {1});
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10'000; ++i) {
        c.with({"x"}).add();
        h.with({}).observe(0.5);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(c.with({"x"}).value(), 40'000);
  EXPECT_EQ(h.with({}).snapshot({}).count, 40'000u);
  EXPECT_DOUBLE_EQ(h.with({}).snapshot({}).sum, 20'000);
}

TEST(BridgeMetrics, ExposesEveryFamilyFromTheStartAndUsageOnlyAsReported) {
  BridgeMetrics m;
  std::string before = m.render_text();
  for (const char* line :
       {"# TYPE vontari_messages_total counter", "vontari_messages_total{state=\"refused\"} 0",
        "# TYPE vontari_answer_duration_seconds histogram", "vontari_runs_active 0",
        "vontari_queue_depth 0", "vontari_hub_connected 0", "vontari_hub_reconnects_total 0",
        "# TYPE vontari_tokens_total counter", "# TYPE vontari_cost_usd_total counter"}) {
    EXPECT_NE(before.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(before.find("vontari_tokens_total{"), std::string::npos);

  m.record_usage("claude-code", Usage{120, 30, 0.0042});
  m.record_usage("codex", Usage{7, 0, std::nullopt});
  m.set_hub_status(HubStatus::Connected);
  std::string after = m.render_text();
  EXPECT_NE(after.find("vontari_tokens_total{engine=\"claude-code\",direction=\"input\"} 120"),
            std::string::npos);
  EXPECT_NE(after.find("vontari_tokens_total{engine=\"claude-code\",direction=\"output\"} 30"),
            std::string::npos);
  EXPECT_NE(after.find("vontari_cost_usd_total{engine=\"claude-code\"} 0.0042"), std::string::npos);
  EXPECT_EQ(after.find("direction=\"output\"} 0"), std::string::npos);
  EXPECT_EQ(after.find("vontari_cost_usd_total{engine=\"codex\"}"), std::string::npos);
  EXPECT_NE(after.find("vontari_hub_connected 1"), std::string::npos);
}

TEST(Health, OnlyAConnectedHubIsHealthyAndEveryOtherStateSaysWhy) {
  EXPECT_TRUE(health_of(HubStatus::Connected).ok);
  for (auto s : {HubStatus::NotStarted, HubStatus::SignedOut, HubStatus::Connecting,
                 HubStatus::Reconnecting, HubStatus::Stopped}) {
    Health h = health_of(s);
    EXPECT_FALSE(h.ok);
    EXPECT_FALSE(h.reason.empty());
  }
}

}  // namespace
}  // namespace vrr::metrics
