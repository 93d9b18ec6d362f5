// The bridge's cost per answered message, end to end against the fake service and its hub,
// with the shell engine running `true` (so the engine itself costs one small process):
//   1. latency: one message at a time, each in a room of its own, from the hub pushing the
//      event to the service receiving the answer; p50/p90/p99 and the same for starting
//      `sh -c true` alone, so the bridge's own share can be read off;
//   2. the floor: the REST calls the bridge made for one message, recorded at the fake and
//      replayed by a bare blocking client (a connection each, as the bridge's client does),
//      plus one posix_spawn + waitpid of `sh -c true`, the engine's own work;
//   3. throughput: a burst of messages spread over several rooms, pushed at once; messages
//      per second until every answer has arrived (three engine runs at a time).
//
//   build/bench/bench_answer_overhead [latency_messages=200] [burst_messages=300] [rooms=30]
//                                      [journal=0]
//
// With journal=1 the bridge records every message in a journal of its own, as the dashboard's
// bridge does, and the figures are named answer_journal_*; the burst also reports how many
// journal rows per second were on disk by the time the writer had caught up.
//
// Logging is set to "warn" unless VONTARI_LOG says otherwise, so that the terminal is not the
// bottleneck.

#include "bridge/bridge.hpp"
#include "fakes/fake_hub.hpp"
#include "fakes/fake_vontari_service.hpp"
#include "figures.hpp"
#include "journal/journal_writer.hpp"
#include "providers/command_runner.hpp"
#include "util/env.hpp"
#include "util/log.hpp"
#include "util/runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <spawn.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern "C" char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p / 100.0 * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

void report(const char* what, const std::vector<double>& ms) {
  std::printf("%-38s n=%zu  p50 %.2f ms  p90 %.2f ms  p99 %.2f ms  max %.2f ms\n", what, ms.size(),
              percentile(ms, 50), percentile(ms, 90), percentile(ms, 99),
              ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()));
}

double since_ms(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// One recorded request sent again by a plain blocking Beast client on a new connection.
bool replay(boost::asio::io_context& io, std::uint16_t port, const vrr::test::RecordedRequest& r) {
  namespace http = boost::beast::http;
  using boost::asio::ip::tcp;
  boost::system::error_code ec;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port), ec);
  if (ec) return false;
  http::request<http::string_body> req(http::string_to_verb(r.method), r.target, 11);
  for (const auto& [name, value] : r.headers) {
    if (boost::beast::iequals(name, "Content-Length") || boost::beast::iequals(name, "Connection"))
      continue;
    req.set(name, value);
  }
  req.set(http::field::connection, "close");
  req.body() = r.body;
  req.prepare_payload();
  http::write(socket, req, ec);
  if (ec) return false;
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> res;
  http::read(socket, buffer, res, ec);
  return !ec && res.result_int() < 400;
}

bool spawn_sh_true() {
  char a0[] = "sh", a1[] = "-c", a2[] = "true";
  char* argv[] = {a0, a1, a2, nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "sh", nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int latency_n = argc > 1 ? std::atoi(argv[1]) : 200;
  const int burst_n = argc > 2 ? std::atoi(argv[2]) : 300;
  const int rooms = std::max(1, argc > 3 ? std::atoi(argv[3]) : 30);
  const bool with_journal = argc > 4 && std::string(argv[4]) == "1";
  const std::string prefix = with_journal ? "answer_journal" : "answer";

  // A home of its own: room settings and downloads live there.
  std::string tmpl = (std::filesystem::temp_directory_path() / "vrr-bench-XXXXXX").string();
  const std::filesystem::path home(::mkdtemp(tmpl.data()));
  vrr::set_env("HOME", home.string());
  vrr::unset_env("USERPROFILE");
  vrr::set_env("VONTARI_AI_PROVIDER", "shell");
  vrr::set_env("VONTARI_LANG", "en");
  if (!vrr::get_env("VONTARI_LOG")) vrr::set_env("VONTARI_LOG", "warn");
  vrr::log::init();

  vrr::test::FakeVontariService fake;
  vrr::test::FakeHub hub(fake, 15s);
  auto account = fake.add_assistant("a", "Bench Bot");
  vrr::Runtime rt(2);

  vrr::AppConfig cfg;
  cfg.api_url = fake.base_url();
  cfg.provider = "shell";
  cfg.auto_approve_shell = true;
  // A ready token: signing in would rewrite credentials.json and reload the configuration.
  cfg.token = fake.issue_token(account.id);
  std::shared_ptr<vrr::journal::JournalWriter> journal;
  if (with_journal) {
    journal = std::make_shared<vrr::journal::JournalWriter>(
        vrr::journal::JournalOptions{.path = home / ".vontari" / "journal.db"});
  }
  vrr::bridge::SignalRBridge bridge(
      vrr::bridge::BridgeDeps{.config = std::make_shared<vrr::AsyncShared<vrr::AppConfig>>(cfg),
                              .client = vrr::vontari::VontariClient(cfg),
                              .journal = journal});
  boost::asio::co_spawn(rt.executor(), bridge.run(), boost::asio::detached);
  if (!hub.wait_for_handshakes(1, 10s)) {
    std::fprintf(stderr, "the bridge did not connect\n");
    return 2;
  }
  std::this_thread::sleep_for(200ms);

  std::size_t expected = fake.posted_count();
  auto push = [&](const std::string& room, const std::string& text) {
    vrr::test::FakeComment c;
    c.room_id = room;
    c.room_kind = "3";
    c.detail = text;
    c.created_by = "u1";
    const std::string id = fake.add_comment(c);
    json ev = {{"dynamicId", room}, {"dynamicType", 3},  {"text", text},
               {"commentId", id},   {"createdBy", "u1"}, {"senderName", "Bench User"}};
    hub.push_invocation("ReceiveComment", json::array({ev}));
  };

  // Warm-up: first process start, first requests, lazily built tables.
  for (int i = 0; i < 5; ++i) {
    push("warm-" + std::to_string(i), "$ true");
    if (!fake.wait_for_posted(++expected, 10s)) {
      std::fprintf(stderr, "no answer during warm-up\n");
      return 2;
    }
  }

  // The REST calls of one answered message (the hub's upgrade is not among them: it stays open).
  fake.server().clear_requests();
  push("record", "$ true");
  if (!fake.wait_for_posted(++expected, 10s)) return 2;
  std::this_thread::sleep_for(100ms);  // calls made after the answer was posted
  const auto calls = fake.server().requests();
  std::printf("REST calls per answered message: %zu\n", calls.size());
  for (const auto& c : calls) std::printf("  %s %s\n", c.method.c_str(), c.path.c_str());

  // Each message is followed by one pass of the floor, so that both see the same machine load;
  // the floor's own answers land in a room the bridge is not told about.
  boost::asio::io_context io;
  std::vector<double> latency, floor;
  for (int i = 0; i < latency_n; ++i) {
    const auto t0 = Clock::now();
    push("lat-" + std::to_string(i), "$ true");
    if (!fake.wait_for_posted(++expected, 10s)) {
      std::fprintf(stderr, "message %d was not answered\n", i);
      return 2;
    }
    latency.push_back(since_ms(t0));

    const auto f0 = Clock::now();
    for (const auto& c : calls) {
      if (!replay(io, fake.port(), c)) {
        std::fprintf(stderr, "replaying %s %s failed\n", c.method.c_str(), c.path.c_str());
        return 2;
      }
    }
    if (!spawn_sh_true()) return 2;
    floor.push_back(since_ms(f0));
    expected = fake.posted_count();
  }

  std::vector<double> engine;
  for (int i = 0; i < std::min(latency_n, 100); ++i) {
    vrr::providers::CommandSpec spec;
    spec.program = "sh";
    spec.args = {"-c", "true"};
    const auto t0 = Clock::now();
    auto run = rt.block_on(vrr::providers::run_command_bounded(std::move(spec)));
    if (!run) return 2;
    engine.push_back(since_ms(t0));
  }

  const auto burst_start = Clock::now();
  for (int i = 0; i < burst_n; ++i) {
    push("burst-" + std::to_string(i % rooms), "$ true #" + std::to_string(i));
  }
  expected += static_cast<std::size_t>(burst_n);
  if (!fake.wait_for_posted(expected, 120s)) {
    std::fprintf(stderr, "the burst was not fully answered (%zu of %zu)\n", fake.posted_count(),
                 expected);
    return 2;
  }
  const double burst_ms = since_ms(burst_start);
  double journal_ms = 0;
  if (journal) {
    rt.block_on(journal->flush());
    journal_ms = since_ms(burst_start);
  }

  report("event pushed -> answer received", latency);
  report("engine alone (sh -c true)", engine);
  report("floor (bare REST calls + spawn)", floor);
  std::printf("bridge's own share at p50: %.2f ms\n",
              percentile(latency, 50) - percentile(engine, 50));
  std::printf("burst: %d messages over %d rooms in %.0f ms = %.0f messages/s\n", burst_n, rooms,
              burst_ms, burst_n / (burst_ms / 1000.0));

  vrr::bench::figure((prefix + "_ms").c_str(), percentile(latency, 50));
  vrr::bench::figure((prefix + "_floor_ms").c_str(), percentile(floor, 50));
  vrr::bench::figure((prefix + "_burst_messages_per_s").c_str(), burst_n / (burst_ms / 1000.0));
  if (journal) {
    std::printf("journal caught up %.0f ms after the burst began: %.0f rows/s\n", journal_ms,
                burst_n / (journal_ms / 1000.0));
    vrr::bench::figure("journal_rows_per_s", burst_n / (journal_ms / 1000.0));
  }

  rt.shutdown();
  journal.reset();
  std::error_code ec;
  std::filesystem::remove_all(home, ec);
  return 0;
}
