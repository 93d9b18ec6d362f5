#pragma once
// The sending end of one hub connection's outgoing frame queue.

#include <functional>
#include <mutex>
#include <string>
#include <utility>

namespace vrr::hub {

// The sending end of one connection's outgoing frame queue. Closed when the connection ends
// or another connection replaces it.
class OutgoingQueue {
 public:
  explicit OutgoingQueue(std::function<void(std::string)> deliver) : deliver_(std::move(deliver)) {}
  // False when the queue is closed (the frame is dropped).
  bool push(std::string frame) {
    std::lock_guard lock(m_);
    if (!open_) return false;
    deliver_(std::move(frame));
    return true;
  }
  void close() {
    std::lock_guard lock(m_);
    open_ = false;
  }
  bool is_open() const {
    std::lock_guard lock(m_);
    return open_;
  }

 private:
  mutable std::mutex m_;
  bool open_ = true;
  std::function<void(std::string)> deliver_;
};

}  // namespace vrr::hub
