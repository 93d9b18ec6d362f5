// A failure repeating in a tight loop is logged at most once a second, with the count of the
// lines left out.

#include "web/log_throttle.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace vrr::web {
namespace {

using namespace std::chrono_literals;

TEST(LogThrottle, OneLineASecondWithTheCountLeftOut) {
  LogThrottle throttle(1s);
  const LogThrottle::Clock::time_point t0{};
  struct Step {
    std::chrono::milliseconds at;
    std::optional<std::size_t> logged;
  };
  const std::vector<Step> steps = {
      {0ms, 0},    {1ms, std::nullopt},    {500ms, std::nullopt}, {999ms, std::nullopt},
      {1000ms, 3}, {1001ms, std::nullopt}, {5000ms, 1},           {6000ms, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.at.count());
    EXPECT_EQ(throttle.pass(t0 + s.at), s.logged);
  }
}

}  // namespace
}  // namespace vrr::web
