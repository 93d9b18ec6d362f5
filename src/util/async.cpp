#include "util/async.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>

namespace asio = boost::asio;

namespace vrr {
namespace detail {

// One suspended coroutine. `granted` is guarded by the owning primitive's mutex; the channel
// buffers the wake-up, so a wake that arrives before the waiter suspends is not lost.
struct Waiter {
  explicit Waiter(const asio::any_io_executor& ex) : channel(ex, 1) {}
  asio::experimental::concurrent_channel<void(boost::system::error_code)> channel;
  bool granted = false;

  void wake() { channel.try_send(boost::system::error_code{}); }
};

namespace {

void erase_waiter(std::deque<std::shared_ptr<Waiter>>& q, const std::shared_ptr<Waiter>& w) {
  q.erase(std::remove(q.begin(), q.end(), w), q.end());
}

[[noreturn]] void throw_cancelled(boost::system::error_code ec) {
  throw boost::system::system_error(ec ? ec : asio::error::operation_aborted);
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
  auto [ec] = co_await w->channel.async_receive(asio::as_tuple(asio::use_awaitable));
  {
    std::lock_guard g(m_);
    if (w->granted) co_return Guard(this);
    detail::erase_waiter(waiters_, w);
  }
  detail::throw_cancelled(ec);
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
  if (!waiters_.empty()) {
    // Ownership passes straight to the first waiter; the mutex stays locked.
    auto w = std::move(waiters_.front());
    waiters_.pop_front();
    w->granted = true;
    w->wake();
    return;
  }
  locked_ = false;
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
  auto [ec] = co_await w->channel.async_receive(asio::as_tuple(asio::use_awaitable));
  {
    std::lock_guard g(m_);
    if (w->granted) co_return Permit(this);
    detail::erase_waiter(waiters_, w);
  }
  detail::throw_cancelled(ec);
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
  if (!waiters_.empty()) {
    auto w = std::move(waiters_.front());
    waiters_.pop_front();
    w->granted = true;
    w->wake();
    return;
  }
  ++available_;
}

void CancelSignal::cancel() {
  std::lock_guard g(m_);
  cancelled_ = true;
  for (auto& w : waiters_) {
    w->granted = true;
    w->wake();
  }
  waiters_.clear();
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
  auto [ec] = co_await w->channel.async_receive(asio::as_tuple(asio::use_awaitable));
  {
    std::lock_guard g(m_);
    if (w->granted) co_return;
    detail::erase_waiter(waiters_, w);
  }
  detail::throw_cancelled(ec);
}

Task<void> sleep_for(std::chrono::steady_clock::duration d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace vrr
