#include "bridge/room_turns.hpp"

#include <algorithm>

namespace vrr::bridge {

// Each room's tickets still out, by number; the first one's turn signal has fired.
struct RoomTurns::Rooms {
  std::mutex m;
  std::uint64_t next = 0;
  std::chrono::milliseconds last_arrival{0};
  std::map<std::string, std::map<std::uint64_t, std::shared_ptr<CancelSignal>>> out;
};

RoomTurns::RoomTurns() : rooms_(std::make_shared<Rooms>()) {}

RoomTurns::Ticket RoomTurns::take(const std::string& room) {
  auto turn = std::make_shared<CancelSignal>();
  std::lock_guard lock(rooms_->m);
  auto& tickets = rooms_->out[room];
  const std::uint64_t number = rooms_->next++;
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  rooms_->last_arrival = std::max(now, rooms_->last_arrival + std::chrono::milliseconds(1));
  if (tickets.empty()) turn->cancel();
  tickets.emplace(number, turn);
  return Ticket(rooms_, room, number, std::move(turn),
                std::chrono::system_clock::time_point(rooms_->last_arrival));
}

std::size_t RoomTurns::busy_rooms() const {
  std::lock_guard lock(rooms_->m);
  return rooms_->out.size();
}

RoomTurns::Ticket& RoomTurns::Ticket::operator=(Ticket&& o) noexcept {
  if (this != &o) {
    reset();
    rooms_ = std::move(o.rooms_);
    room_ = std::move(o.room_);
    number_ = o.number_;
    turn_ = std::move(o.turn_);
    arrived_at_ = o.arrived_at_;
  }
  return *this;
}

namespace {
// Holds the signal itself, so the wait outlives the ticket object it was asked of.
Task<void> wait_for(std::shared_ptr<CancelSignal> turn) {
  if (turn) co_await turn->wait();
}
}  // namespace

Task<void> RoomTurns::Ticket::wait() const {
  return wait_for(turn_);
}

void RoomTurns::Ticket::reset() {
  const std::shared_ptr<Rooms> rooms = std::move(rooms_);
  rooms_.reset();
  turn_.reset();
  if (!rooms) return;
  std::shared_ptr<CancelSignal> next;
  {
    std::lock_guard lock(rooms->m);
    auto it = rooms->out.find(room_);
    if (it == rooms->out.end()) return;
    it->second.erase(number_);
    if (it->second.empty()) {
      rooms->out.erase(it);
    } else {
      next = it->second.begin()->second;
    }
  }
  // Outside the lock: waking a waiter may run it here.
  if (next) next->cancel();
}

}  // namespace vrr::bridge
