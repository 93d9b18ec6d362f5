#pragma once
// At most one log line per period for a failure that repeats in a tight loop (an accept that
// fails while the descriptor table is full), with the count of the lines left out.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>

namespace vrr::web {

class LogThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  explicit LogThrottle(Clock::duration period = std::chrono::seconds(1)) : period_(period) {}

  // How many lines were left out since the last one, when a line may be logged at `now`;
  // nothing when it is to be left out.
  std::optional<std::size_t> pass(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (last_ && now - *last_ < period_) {
      ++skipped_;
      return std::nullopt;
    }
    last_ = now;
    std::size_t skipped = skipped_;
    skipped_ = 0;
    return skipped;
  }

 private:
  std::mutex mutex_;
  Clock::duration period_;
  std::optional<Clock::time_point> last_;
  std::size_t skipped_ = 0;
};

}  // namespace vrr::web
