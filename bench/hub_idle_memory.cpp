// Memory held by idle connected bridges: starts the fake service with its hub, connects
// `count` bridges (default 20), waits until every handshake is answered and the first pings
// went through, and prints the growth of the resident size per bridge.
//
//   build/bench/bench_hub_idle_memory [count]

#include "bridge/bridge.hpp"
#include "fakes/fake_hub.hpp"
#include "fakes/fake_vontari_service.hpp"
#include "util/runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

namespace {

long rss_kib() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace std::chrono_literals;
  const int count = argc > 1 ? std::atoi(argv[1]) : 20;
  vrr::test::FakeVontariService fake;
  vrr::test::FakeHub hub(fake, 200ms);
  auto account = fake.add_assistant("a", "Bench Bot");
  vrr::Runtime rt(2);

  vrr::AppConfig cfg;
  cfg.api_url = fake.base_url();
  // A ready token: signing in would rewrite credentials.json, which every bridge of this one
  // process follows, and they would keep reconnecting each other.
  cfg.token = fake.issue_token(account.id);
  vrr::bridge::BridgeSettings settings;
  settings.heartbeat_period = 1h;  // idle: no presence traffic in the window

  std::vector<vrr::bridge::SignalRBridge> bridges;
  auto connect = [&](int n) {
    std::size_t target = hub.handshakes() + static_cast<std::size_t>(n);
    for (int i = 0; i < n; ++i) {
      vrr::bridge::SignalRBridge b(
          vrr::bridge::BridgeDeps{.config = std::make_shared<vrr::AsyncShared<vrr::AppConfig>>(cfg),
                                  .client = vrr::vontari::VontariClient(cfg),
                                  .settings = settings});
      boost::asio::co_spawn(rt.executor(), b.run(), boost::asio::detached);
      bridges.push_back(b);
    }
    if (!hub.wait_for_handshakes(target, 30s)) {
      std::fprintf(stderr, "bridges did not connect\n");
      std::exit(2);
    }
    std::this_thread::sleep_for(1s);  // pings both ways, buffers grown to their idle size
  };

  // One bridge first, so that one-off costs (threads, pools, TLS tables) are not counted.
  connect(1);
  const long before = rss_kib();
  connect(count);
  const long after = rss_kib();
  std::printf("resident before: %ld KiB, after %d more bridges: %ld KiB\n", before, count, after);
  std::printf("per idle connected bridge (client side and fake server side together): %.1f KiB\n",
              static_cast<double>(after - before) / count);
  rt.shutdown();
  return 0;
}
