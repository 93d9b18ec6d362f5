// Old attachments are cleared from the downloads folder when the bridge starts and then once
// a day, whichever loop of the bridge comes by first.

#include "bridge/bridge.hpp"
#include "util/runtime.hpp"
#include "vontari/download_cache.hpp"

#include <atomic>

namespace vrr::bridge {

namespace {

constexpr std::chrono::hours kPrunePeriod{24};

// Steady-clock ticks of the last pass; zero before the first. One per process, as the folder.
std::atomic<Clock::rep> g_last_prune{0};

}  // namespace

Task<void> prune_downloads_if_due() {
  const Clock::rep now = Clock::now().time_since_epoch().count();
  Clock::rep last = g_last_prune.load();
  const Clock::rep period = std::chrono::duration_cast<Clock::duration>(kPrunePeriod).count();
  if (last != 0 && now - last < period) co_return;
  // Only one caller wins the pass.
  if (!g_last_prune.compare_exchange_strong(last, now)) co_return;
  auto prune = [] {
    return vontari::prune_download_cache(vontari::downloads_root(),
                                         std::filesystem::file_time_type::clock::now());
  };
  std::size_t removed = co_await run_blocking(std::move(prune));
  (void)removed;
}

}  // namespace vrr::bridge
