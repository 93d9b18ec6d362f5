/*
 * Passes task events from senders to any number of receivers through one bounded ring. Records are
 * numbered in sequence, and each receiver keeps the number it wants next, so a slow one loses old
 * records without holding up the sender or the others. A bell per receiver only signals that
 * something changed; the data is read from the ring under the mutex. Bells are rung after the
 * mutex is released.
 */
#include "web/event_channel.hpp"

#include "util/timeout.hpp"

#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vrr::web {

namespace asio = boost::asio;

// Rung by the sender whenever a record arrives; holds at most one ring, which is enough
// because the receiver re-reads the shared ring after every wake-up.
struct EventChannel::Bell {
  explicit Bell(asio::any_io_executor ex) : channel(ex, 1) {}
  asio::experimental::concurrent_channel<void(boost::system::error_code)> channel;
};

std::shared_ptr<EventChannel> EventChannel::create(std::size_t capacity) {
  return std::shared_ptr<EventChannel>(new EventChannel(capacity));
}

void EventChannel::send(TaskEventPayload record) {
  std::vector<std::shared_ptr<Bell>> ring;
  {
    std::lock_guard lock(m_);
    std::erase_if(bells_, [](const auto& w) { return w.expired(); });
    // With no receiver left the record is dropped and takes no number, since later subscribers
    // start at the current number anyway.
    if (bells_.empty()) return;
    ring_.push_back(std::move(record));
    ++next_seq_;
    while (ring_.size() > capacity_) ring_.pop_front();
    for (auto& w : bells_) {
      // Locking the weak pointer keeps the bell alive until it is rung below, even if its receiver
      // goes away in between.
      if (auto b = w.lock()) ring.push_back(std::move(b));
    }
  }
  // A bell that already holds a ring refuses this one, which loses nothing: the pending ring wakes
  // the receiver just as well.
  for (auto& b : ring) (void)b->channel.try_send(boost::system::error_code{});
}

bridge::TaskEventSender EventChannel::sender() {
  // The sender holds the channel weakly, so it does not prolong its life; once the channel is
  // gone, calls do nothing.
  std::weak_ptr<EventChannel> weak = weak_from_this();
  return [weak](const TaskEventPayload& record) {
    if (auto self = weak.lock()) self->send(record);
  };
}

Task<std::unique_ptr<EventChannel::Receiver>> EventChannel::subscribe() {
  // The executor is awaited before the mutex is taken, so the coroutine never suspends while
  // holding it.
  auto bell = std::make_shared<Bell>(co_await asio::this_coro::executor);
  std::lock_guard lock(m_);
  bells_.push_back(bell);
  // Starts at the next number, so the receiver gets only records sent after it subscribed.
  co_return std::unique_ptr<Receiver>(new Receiver(shared_from_this(), bell, next_seq_));
}

void EventChannel::close() {
  std::vector<std::shared_ptr<Bell>> ring;
  {
    std::lock_guard lock(m_);
    closed_ = true;
    for (auto& w : bells_) {
      if (auto b = w.lock()) ring.push_back(std::move(b));
    }
  }
  // Wakes waiting receivers so that they notice the close at once and not at their deadline.
  for (auto& b : ring) (void)b->channel.try_send(boost::system::error_code{});
}

bool EventChannel::is_closed() const {
  std::lock_guard lock(m_);
  return closed_;
}

EventChannel::Receiver::~Receiver() {
  bell_->channel.close();
}

std::optional<TaskEventPayload> EventChannel::Receiver::take() {
  std::lock_guard lock(channel_->m_);
  // The ring holds the latest numbers without gaps, so its size gives the oldest one. With
  // next_seq_ 10 and 4 records the oldest is 6; a receiver at 3 counts 3 as skipped and continues
  // with 6, at index 0.
  const std::uint64_t oldest = channel_->next_seq_ - channel_->ring_.size();
  if (next_ < oldest) {
    skipped_ += oldest - next_;
    next_ = oldest;
  }
  if (next_ >= channel_->next_seq_) return std::nullopt;
  return channel_->ring_[static_cast<std::size_t>(next_++ - oldest)];
}

Task<std::optional<TaskEventPayload>> EventChannel::Receiver::next(
    std::chrono::steady_clock::duration wait) {
  // A fixed deadline, so wake-ups that bring no record do not lengthen the wait.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (closed()) co_return std::nullopt;
    if (auto record = take()) co_return record;
    auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) co_return std::nullopt;
    auto bell = bell_;
    // The lambda captures nothing and takes the bell as a parameter, which the coroutine frame
    // owns; the bell thus outlasts the wait even if the receiver is destroyed.
    auto ring = [](std::shared_ptr<Bell> b) -> Task<void> {
      co_await b->channel.async_receive(asio::use_awaitable);
    };
    Task<void> rung = ring(std::move(bell));
    bool woke = co_await with_timeout(std::move(rung), left);
    if (!woke) {
      // One last look, for a record that arrived just as the time ran out.
      if (auto record = take()) co_return record;
      co_return std::nullopt;
    }
  }
}

}  // namespace vrr::web
