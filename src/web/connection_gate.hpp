#pragma once
// A cap on the connections that have not yet shown the dashboard token. Anyone on the
// computer can open connections, and each holds a file descriptor until its request is read;
// without a cap a slow flood uses up the process's descriptors, and with them the bridge's.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>

namespace vrr::web {

class ConnectionGate {
 public:
  explicit ConnectionGate(std::size_t capacity) : capacity_(capacity) {}

  // A place, given back when the ticket is released or destroyed.
  class Ticket {
   public:
    Ticket() = default;
    explicit Ticket(std::shared_ptr<ConnectionGate> gate) : gate_(std::move(gate)) {}
    Ticket(Ticket&& other) noexcept = default;
    Ticket& operator=(Ticket&& other) noexcept {
      release();
      gate_ = std::move(other.gate_);
      return *this;
    }
    ~Ticket() { release(); }
    void release() {
      if (auto gate = std::move(gate_)) gate->held_.fetch_sub(1);
    }

   private:
    std::shared_ptr<ConnectionGate> gate_;
  };

  // A ticket when a place is free; nothing when all are taken (the newcomer is refused, so
  // that connections already being read are not cut off).
  static std::optional<Ticket> enter(const std::shared_ptr<ConnectionGate>& gate) {
    std::size_t held = gate->held_.load();
    do {
      if (held >= gate->capacity_) return std::nullopt;
    } while (!gate->held_.compare_exchange_weak(held, held + 1));
    return Ticket(gate);
  }

  std::size_t held() const { return held_.load(); }

 private:
  const std::size_t capacity_;
  std::atomic<std::size_t> held_{0};
};

}  // namespace vrr::web
