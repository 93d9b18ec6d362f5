#pragma once
// The order of each room's messages. Events are handled in tasks of their own, and what an
// event awaits before it reaches its room (a comment fetched, the room's settings read on a
// worker thread) can finish in any order; a ticket taken as the event arrives keeps its
// place: its turn comes once every earlier ticket of the room has been given back.

#include "util/async.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vrr::bridge {

class RoomTurns {
  struct Rooms;

 public:
  class Ticket {
   public:
    Ticket() = default;
    Ticket(Ticket&& o) noexcept = default;
    Ticket& operator=(Ticket&& o) noexcept;
    ~Ticket() { reset(); }
    explicit operator bool() const { return rooms_ != nullptr; }
    // Completes once every earlier ticket of the room is given back (at once for none).
    Task<void> wait() const;
    // Gives the place back: the next ticket of the room may go.
    void reset();
    // When the ticket was taken: strictly later than every ticket taken before it (to the
    // millisecond), so records kept by it sort in the order the messages came.
    std::chrono::system_clock::time_point arrived_at() const { return arrived_at_; }

   private:
    friend class RoomTurns;
    Ticket(std::shared_ptr<Rooms> rooms, std::string room, std::uint64_t number,
           std::shared_ptr<CancelSignal> turn, std::chrono::system_clock::time_point arrived_at)
        : rooms_(std::move(rooms)),
          room_(std::move(room)),
          number_(number),
          turn_(std::move(turn)),
          arrived_at_(arrived_at) {}
    std::shared_ptr<Rooms> rooms_;
    std::string room_;
    std::uint64_t number_ = 0;
    std::shared_ptr<CancelSignal> turn_;
    std::chrono::system_clock::time_point arrived_at_{};
  };

  RoomTurns();
  // A place behind every ticket of `room` taken before it.
  Ticket take(const std::string& room);
  // Rooms with a ticket out (idle rooms are forgotten).
  std::size_t busy_rooms() const;

 private:
  std::shared_ptr<Rooms> rooms_;
};

}  // namespace vrr::bridge
