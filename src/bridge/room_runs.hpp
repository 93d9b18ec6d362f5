#pragma once
// What runs or waits in each room, and how to stop it. A run holds its room from the moment its
// turn comes until its engine has answered; the room's /stop ends whichever run holds it then.
// A run its engine's usage limit holds back shows as waiting, on the dashboard's list and in
// /stop's answer; only the runs edit that list.

#include "metrics/waiting_messages.hpp"
#include "util/async.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace vrr::bridge {

class RoomRuns {
  struct Rooms;

 public:
  enum class Stopped { running, waiting, nothing };

  // One run's hold on its room; letting go of it forgets the room, unless a newer run took
  // the room meanwhile.
  class Run {
   public:
    Run() = default;
    Run(Run&& other) noexcept;
    Run& operator=(Run&& other) noexcept;
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;
    ~Run() { end(); }

    // Fires when the room's /stop reaches this run.
    const std::shared_ptr<CancelSignal>& cancel_signal() const { return cancel_; }
    // Shown as waiting for its engine's limit until resume() or end().
    void wait(metrics::WaitingMessage message);
    void resume();
    // Lets go of the room: /stop no longer reaches this run.
    void end();

   private:
    friend class RoomRuns;
    Run(std::shared_ptr<Rooms> rooms, std::string room, std::uint64_t id,
        std::shared_ptr<CancelSignal> cancel)
        : rooms_(std::move(rooms)), room_(std::move(room)), id_(id), cancel_(std::move(cancel)) {}

    std::shared_ptr<Rooms> rooms_;
    std::string room_;
    std::uint64_t id_ = 0;
    std::shared_ptr<CancelSignal> cancel_;
    // The dashboard's entry while waiting.
    std::optional<std::string> waiting_key_;
  };

  // `waiting`: the list the dashboard shows.
  explicit RoomRuns(std::shared_ptr<metrics::WaitingMessages> waiting);

  // Takes the room for a new run, in place of any older one (which /stop no longer reaches).
  Run start(const std::string& room);
  // Stops the room's run and forgets it; says whether it ran, waited, or nothing was there.
  Stopped stop(const std::string& room);
  // The rooms a run holds.
  std::set<std::string> rooms() const;

 private:
  std::shared_ptr<Rooms> rooms_;
};

}  // namespace vrr::bridge
