#pragma once
// The messages an engine's usage limit holds back, with when each is tried again: the bridge's
// runs keep the list and the dashboard shows it.

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace vrr::metrics {

struct WaitingMessage {
  std::string key;
  std::string room_id;
  std::string room_title;
  std::string engine;
  std::chrono::system_clock::time_point retry_at;
  bool operator==(const WaitingMessage&) const = default;
};

class WaitingMessages {
 public:
  // Adds the message, or updates the one with the same key.
  void set(WaitingMessage message);
  void remove(const std::string& key);
  // Soonest first.
  std::vector<WaitingMessage> list() const;

 private:
  mutable std::mutex mutex_;
  std::vector<WaitingMessage> messages_;
};

}  // namespace vrr::metrics
