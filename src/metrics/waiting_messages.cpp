#include "metrics/waiting_messages.hpp"

#include <algorithm>

namespace vrr::metrics {

void WaitingMessages::set(WaitingMessage message) {
  std::lock_guard lock(mutex_);
  auto it = std::find_if(messages_.begin(), messages_.end(),
                         [&](const WaitingMessage& m) { return m.key == message.key; });
  if (it != messages_.end()) {
    *it = std::move(message);
  } else {
    messages_.push_back(std::move(message));
  }
}

void WaitingMessages::remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  std::erase_if(messages_, [&](const WaitingMessage& m) { return m.key == key; });
}

std::vector<WaitingMessage> WaitingMessages::list() const {
  std::vector<WaitingMessage> out;
  {
    std::lock_guard lock(mutex_);
    out = messages_;
  }
  std::stable_sort(out.begin(), out.end(), [](const WaitingMessage& a, const WaitingMessage& b) {
    return a.retry_at < b.retry_at;
  });
  return out;
}

}  // namespace vrr::metrics
