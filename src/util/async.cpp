#include "util/async.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>

namespace asio = boost::asio;

namespace vrr {
namespace detail {

// The io_context behind an executor (plain or strand), if it runs on one.
asio::io_context* io_context_of(const asio::any_io_executor& ex) {
  using IoExecutor = asio::io_context::executor_type;
  if (const auto* e = ex.target<IoExecutor>()) return &e->context();
  if (const auto* s = ex.target<asio::strand<IoExecutor>>()) {
    return &s->get_inner_executor().context();
  }
  if (const auto* s = ex.target<asio::strand<asio::any_io_executor>>()) {
    return io_context_of(s->get_inner_executor());
  }
  return nullptr;
}

// One suspended coroutine. `granted` is guarded by the owning primitive's mutex; the channel
// buffers the wake-up, so a wake that arrives before the waiter suspends is not lost.
//
// The channel lives only as long as the waiting frame: a runtime that is torn down destroys
// its frames without resuming them, and a waiter still queued in a primitive that outlives
// the runtime must not keep a channel on the io_context that is going away.
struct Waiter {
  using Channel = asio::experimental::concurrent_channel<void(boost::system::error_code)>;

  explicit Waiter(const asio::any_io_executor& ex) : context(io_context_of(ex)) {
    channel.emplace(ex, 1);
  }
  asio::io_context* context;
  std::mutex m;                    // guards `channel` against the frame letting it go
  std::optional<Channel> channel;  // set while the waiting frame exists
  bool granted = false;

  // False when the waiting frame is gone: nobody is there to take the turn.
  bool wake() {
    std::lock_guard g(m);
    if (!channel) return false;
    // A stopped context is being torn down and destroys the waiting frame with it; a guard or
    // permit released from that destruction must not hand a wake-up to a dying frame.
    if (context != nullptr && context->stopped()) return true;
    channel->try_send(boost::system::error_code{});
    return true;
  }

  // Called by the waiting frame as it goes, however it goes.
  void release_channel() {
    std::lock_guard g(m);
    channel.reset();
  }
};

namespace {

void erase_waiter(std::deque<std::shared_ptr<Waiter>>& q, const std::shared_ptr<Waiter>& w) {
  q.erase(std::remove(q.begin(), q.end(), w), q.end());
}

[[noreturn]] void throw_cancelled(boost::system::error_code ec) {
  throw boost::system::system_error(ec ? ec : asio::error::operation_aborted);
}

// Lets the waiter's channel go with the frame that waits on it.
struct ChannelRelease {
  explicit ChannelRelease(std::shared_ptr<Waiter> waiter) : w(std::move(waiter)) {}
  std::shared_ptr<Waiter> w;
  ChannelRelease(const ChannelRelease&) = delete;
  ChannelRelease& operator=(const ChannelRelease&) = delete;
  ~ChannelRelease() { w->release_channel(); }
};

// Suspends until `w`, queued in `q` under `m`, is granted; a cancelled wait leaves the queue
// and throws. A grant that races with the cancellation wins, so no hand-over is lost.
Task<void> await_grant(std::mutex& m, std::deque<std::shared_ptr<Waiter>>& q,
                       std::shared_ptr<Waiter> w) {
  ChannelRelease release{w};
  auto [ec] = co_await w->channel->async_receive(asio::as_tuple(asio::use_awaitable));
  {
    std::lock_guard g(m);
    if (w->granted) co_return;
    erase_waiter(q, w);
  }
  throw_cancelled(ec);
}

// Hands over to the first waiter of `q` (the caller holds the primitive's mutex); false when
// nobody waits.
bool grant_first(std::deque<std::shared_ptr<Waiter>>& q) {
  while (!q.empty()) {
    auto w = std::move(q.front());
    q.pop_front();
    w->granted = true;
    if (w->wake()) return true;
    // Its frame went with a runtime that was torn down: the turn passes on.
  }
  return false;
}

}  // namespace
}  // namespace detail

using detail::Waiter;

Task<AsyncMutex::Guard> AsyncMutex::lock() {
  auto ex = co_await asio::this_coro::executor;
  auto w = std::make_shared<Waiter>(ex);
  {
    std::lock_guard g(m_);
    if (!locked_) {
      locked_ = true;
      co_return Guard(this);
    }
    waiters_.push_back(w);
  }
  co_await detail::await_grant(m_, waiters_, w);
  co_return Guard(this);
}

std::optional<AsyncMutex::Guard> AsyncMutex::try_lock() {
  std::lock_guard g(m_);
  if (locked_) return std::nullopt;
  locked_ = true;
  return Guard(this);
}

bool AsyncMutex::is_locked() const {
  std::lock_guard g(m_);
  return locked_;
}

void AsyncMutex::unlock() {
  std::lock_guard g(m_);
  // Ownership passes straight to the first waiter; the mutex then stays locked.
  if (!detail::grant_first(waiters_)) locked_ = false;
}

Task<Semaphore::Permit> Semaphore::acquire() {
  auto ex = co_await asio::this_coro::executor;
  auto w = std::make_shared<Waiter>(ex);
  {
    std::lock_guard g(m_);
    if (available_ > 0 && waiters_.empty()) {
      --available_;
      co_return Permit(this);
    }
    waiters_.push_back(w);
  }
  co_await detail::await_grant(m_, waiters_, w);
  co_return Permit(this);
}

std::optional<Semaphore::Permit> Semaphore::try_acquire() {
  std::lock_guard g(m_);
  if (available_ == 0 || !waiters_.empty()) return std::nullopt;
  --available_;
  return Permit(this);
}

std::size_t Semaphore::available() const {
  std::lock_guard g(m_);
  return available_;
}

void Semaphore::release() {
  std::lock_guard g(m_);
  if (!detail::grant_first(waiters_)) ++available_;
}

void CancelSignal::cancel() {
  std::lock_guard g(m_);
  cancelled_ = true;
  while (detail::grant_first(waiters_)) {
  }
}

bool CancelSignal::is_cancelled() const {
  std::lock_guard g(m_);
  return cancelled_;
}

Task<void> CancelSignal::wait() {
  auto ex = co_await asio::this_coro::executor;
  auto w = std::make_shared<Waiter>(ex);
  {
    std::lock_guard g(m_);
    if (cancelled_) co_return;
    waiters_.push_back(w);
  }
  co_await detail::await_grant(m_, waiters_, w);
}

Task<void> sleep_for(std::chrono::steady_clock::duration d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace vrr
