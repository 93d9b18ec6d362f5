#pragma once
// Waiting in a test for something another thread or process brings about.

#include <chrono>
#include <thread>

namespace vrr::test {

// Asks `f` every 20 ms until it holds or `timeout` has passed; its last answer.
template <class F>
bool eventually(F f, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return f();
}

}  // namespace vrr::test
