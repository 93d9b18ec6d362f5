#pragma once
// What the benchmark programs print for scripts/bench to gather: one line per figure,
// "figure <name> <value>", beside their own human-readable output.

#include <algorithm>
#include <cstdio>
#include <vector>

namespace vrr::bench {

inline void figure(const char* name, double value) {
  std::printf("figure %s %.6g\n", name, value);
  std::fflush(stdout);
}

// The median of the samples (0 when there are none).
inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t mid = v.size() / 2;
  return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

}  // namespace vrr::bench
