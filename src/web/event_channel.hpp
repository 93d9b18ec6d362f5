#pragma once
// The live-event channel: a broadcast channel of TaskEventPayload with room for 100 records.
// Sending never waits; every receiver sees the records sent after it subscribed, and one that
// falls more than the capacity behind skips what was lost and continues with the oldest record
// still held.

#include "bridge/task_event.hpp"
#include "util/async.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vrr::web {

using bridge::TaskEventPayload;

class EventChannel : public std::enable_shared_from_this<EventChannel> {
 public:
  static constexpr std::size_t kCapacity = 100;

  class Receiver;

  static std::shared_ptr<EventChannel> create(std::size_t capacity = kCapacity);

  // Hands the record to every receiver; with none it is dropped.
  void send(TaskEventPayload record);
  // A sender for the bridge.
  bridge::TaskEventSender sender();

  // A receiver that sees records sent from now on. Call from a task of the runtime.
  Task<std::unique_ptr<Receiver>> subscribe();

  // Wakes every receiver for good: from now on they report closed() and wait no more.
  void close();
  bool is_closed() const;

  struct Bell;

 private:
  explicit EventChannel(std::size_t capacity) : capacity_(capacity) {}

  friend class Receiver;
  mutable std::mutex m_;
  std::size_t capacity_;
  std::deque<TaskEventPayload> ring_;
  std::uint64_t next_seq_ = 0;  // sequence number of the next record sent
  bool closed_ = false;
  std::vector<std::weak_ptr<Bell>> bells_;
};

class EventChannel::Receiver {
 public:
  ~Receiver();
  // The next record, or nothing when `wait` passed first. Lost records are skipped.
  Task<std::optional<TaskEventPayload>> next(std::chrono::steady_clock::duration wait);
  // The channel was closed; next() returns at once.
  bool closed() const { return channel_->is_closed(); }
  // How many records this receiver skipped because it lagged.
  std::uint64_t skipped() const { return skipped_; }

 private:
  friend class EventChannel;
  Receiver(std::shared_ptr<EventChannel> channel, std::shared_ptr<Bell> bell, std::uint64_t next)
      : channel_(std::move(channel)), bell_(std::move(bell)), next_(next) {}
  std::optional<TaskEventPayload> take();

  std::shared_ptr<EventChannel> channel_;
  std::shared_ptr<Bell> bell_;
  std::uint64_t next_;
  std::uint64_t skipped_ = 0;
};

}  // namespace vrr::web
