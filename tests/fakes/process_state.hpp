#pragma once
// Whether a process the test started is still running.

#include <fstream>
#include <string>

namespace vrr::test {

// Alive and not a zombie: a zombie still answers kill(0), and containers often have no init
// that reaps orphans, so the state letter in /proc is what counts.
inline bool process_alive(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return false;
  std::string line;
  std::getline(stat, line);
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

}  // namespace vrr::test
