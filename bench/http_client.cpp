// Requests per second and latency of the HTTP client against a local server on loopback.
// Every request opens its own connection (the client does not keep connections alive), so the
// figures include connect and, for https, the TLS handshake. p50/p99 are per request, in µs.

#include "http/client.hpp"

#include "fakes/http_server.hpp"
#include "fakes/test_tls.hpp"
#include "util/runtime.hpp"

#include <benchmark/benchmark.h>

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <algorithm>
#include <filesystem>

namespace {

using namespace vrr;
using Clock = std::chrono::steady_clock;

constexpr int kBatch = 50;

struct Latencies {
  std::vector<double> us;
  void report(benchmark::State& state) {
    if (us.empty()) return;
    std::sort(us.begin(), us.end());
    auto at = [&](double q) { return us[std::min(us.size() - 1, std::size_t(q * us.size()))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
  }
};

// `concurrency` coroutines (1, 2 or 4) each send kBatch / concurrency requests in a row.
Task<void> batch(http::Client client, std::string url, int concurrency, Latencies* lat,
                 std::atomic<int>* failures) {
  auto worker = [&](int n) -> Task<void> {
    for (int i = 0; i < n; ++i) {
      auto start = Clock::now();
      auto r = co_await client.send(http::Request::get(url));
      double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
      if (!r || !r->is_success()) ++*failures;
      lat->us.push_back(us);
    }
  };
  if (concurrency == 1) {
    co_await worker(kBatch);
    co_return;
  }
  using namespace boost::asio::experimental::awaitable_operators;
  int each = kBatch / concurrency;
  if (concurrency == 2) {
    co_await (worker(each) && worker(each));
  } else {
    co_await (worker(each) && worker(each) && worker(each) && worker(each));
  }
}

void run_get(benchmark::State& state, test::HttpServer& server, const std::string& path,
             http::ClientOptions options, std::size_t body_bytes) {
  // One runtime thread keeps the latency vector single-threaded; concurrency comes from
  // interleaved coroutines.
  Runtime rt(1);
  http::Client client(std::move(options));
  int concurrency = static_cast<int>(state.range(0));
  Latencies lat;
  std::atomic<int> failures{0};
  std::string url = server.base_url() + path;
  for (auto _ : state) {
    rt.block_on(batch(client, url, concurrency, &lat, &failures));
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.SetBytesProcessed(state.iterations() * kBatch * static_cast<std::int64_t>(body_bytes));
  lat.report(state);
  if (failures > 0) state.SkipWithError("requests failed");
}

test::HttpServer& plain_server() {
  static test::HttpServer* server = [] {
    auto* s = new test::HttpServer();
    s->set_recording(false);
    s->script("/small", test::HttpReply::json(R"({"data":[{"id":"llama3.2"}]})"));
    s->script("/large", test::HttpReply::text(200, std::string(1024 * 1024, 'x')));
    s->start();
    return s;
  }();
  return *server;
}

struct TlsSetup {
  test::HttpServer* server;
  http::ClientOptions options;
};

TlsSetup& tls_setup() {
  static TlsSetup setup = [] {
    const auto& pki = test::TestPki::shared();
    auto* s = new test::HttpServer(pki.server);
    s->set_recording(false);
    s->script("/small", test::HttpReply::json(R"({"data":[{"id":"llama3.2"}]})"));
    s->start();
    http::ClientOptions o;
    o.extra_ca_file = pki.write_ca_file(std::filesystem::temp_directory_path() /
                                        ("vrr-bench-ca-" + std::to_string(::getpid())));
    return TlsSetup{s, o};
  }();
  return setup;
}

void BM_HttpGetSmall(benchmark::State& state) {
  run_get(state, plain_server(), "/small", {}, 30);
}
BENCHMARK(BM_HttpGetSmall)->Arg(1)->Arg(2)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_HttpGetOneMegabyte(benchmark::State& state) {
  run_get(state, plain_server(), "/large", {}, 1024 * 1024);
}
BENCHMARK(BM_HttpGetOneMegabyte)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_HttpsGetSmall(benchmark::State& state) {
  auto& setup = tls_setup();
  run_get(state, *setup.server, "/small", setup.options, 30);
}
BENCHMARK(BM_HttpsGetSmall)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
