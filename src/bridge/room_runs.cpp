#include "bridge/room_runs.hpp"

#include <map>
#include <mutex>
#include <utility>

namespace vrr::bridge {

struct RoomRuns::Rooms {
  struct Entry {
    std::uint64_t id = 0;
    std::shared_ptr<CancelSignal> cancel;
    bool waiting = false;
  };

  explicit Rooms(std::shared_ptr<metrics::WaitingMessages> list) : waiting(std::move(list)) {}

  // The room's entry when it is still run `id`'s.
  Entry* entry_of(const std::string& room, std::uint64_t id) {
    auto it = entries.find(room);
    return it != entries.end() && it->second.id == id ? &it->second : nullptr;
  }

  mutable std::mutex mutex;
  std::map<std::string, Entry> entries;
  std::uint64_t next_id = 1;
  const std::shared_ptr<metrics::WaitingMessages> waiting;
};

RoomRuns::RoomRuns(std::shared_ptr<metrics::WaitingMessages> waiting)
    : rooms_(std::make_shared<Rooms>(std::move(waiting))) {}

RoomRuns::Run RoomRuns::start(const std::string& room) {
  auto cancel = std::make_shared<CancelSignal>();
  std::lock_guard lock(rooms_->mutex);
  const std::uint64_t id = rooms_->next_id++;
  rooms_->entries[room] = Rooms::Entry{id, cancel, false};
  return Run(rooms_, room, id, std::move(cancel));
}

RoomRuns::Stopped RoomRuns::stop(const std::string& room) {
  Rooms::Entry stopped;
  {
    std::lock_guard lock(rooms_->mutex);
    auto it = rooms_->entries.find(room);
    if (it == rooms_->entries.end()) return Stopped::nothing;
    stopped = std::move(it->second);
    rooms_->entries.erase(it);
  }
  // Outside the lock: the woken run lets go of its room.
  stopped.cancel->cancel();
  return stopped.waiting ? Stopped::waiting : Stopped::running;
}

std::set<std::string> RoomRuns::rooms() const {
  std::set<std::string> out;
  std::lock_guard lock(rooms_->mutex);
  for (const auto& [room, entry] : rooms_->entries) out.insert(room);
  return out;
}

RoomRuns::Run::Run(Run&& other) noexcept
    : rooms_(std::move(other.rooms_)),
      room_(std::move(other.room_)),
      id_(other.id_),
      cancel_(std::move(other.cancel_)),
      waiting_key_(std::exchange(other.waiting_key_, std::nullopt)) {}

RoomRuns::Run& RoomRuns::Run::operator=(Run&& other) noexcept {
  if (this != &other) {
    end();
    rooms_ = std::move(other.rooms_);
    room_ = std::move(other.room_);
    id_ = other.id_;
    cancel_ = std::move(other.cancel_);
    waiting_key_ = std::exchange(other.waiting_key_, std::nullopt);
  }
  return *this;
}

void RoomRuns::Run::wait(metrics::WaitingMessage message) {
  if (!rooms_) return;
  std::lock_guard lock(rooms_->mutex);
  if (waiting_key_ && *waiting_key_ != message.key) rooms_->waiting->remove(*waiting_key_);
  waiting_key_ = message.key;
  rooms_->waiting->set(std::move(message));
  if (auto* entry = rooms_->entry_of(room_, id_)) entry->waiting = true;
}

void RoomRuns::Run::resume() {
  if (!rooms_) return;
  std::lock_guard lock(rooms_->mutex);
  if (waiting_key_) rooms_->waiting->remove(*std::exchange(waiting_key_, std::nullopt));
  if (auto* entry = rooms_->entry_of(room_, id_)) entry->waiting = false;
}

void RoomRuns::Run::end() {
  if (!rooms_) return;
  resume();
  std::lock_guard lock(rooms_->mutex);
  if (rooms_->entry_of(room_, id_)) rooms_->entries.erase(room_);
  rooms_.reset();
}

}  // namespace vrr::bridge
