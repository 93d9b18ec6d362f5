#pragma once
// The few asynchronous primitives the program shares: a mutex that may be held across a
// suspension, a counting semaphore and a cancellation signal. All are safe to use from any
// thread of the runtime, and every wait can be cancelled through Asio's per-operation
// cancellation (so they compose with awaitable operators such as `||`).

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace vrr {

template <class T = void>
using Task = boost::asio::awaitable<T>;

namespace detail {
struct Waiter;
}

class AsyncMutex {
 public:
  class Guard {
   public:
    Guard() = default;
    explicit Guard(AsyncMutex* m) : m_(m) {}
    Guard(Guard&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
    Guard& operator=(Guard&& o) noexcept {
      if (this != &o) {
        reset();
        m_ = std::exchange(o.m_, nullptr);
      }
      return *this;
    }
    ~Guard() { reset(); }
    void reset() {
      if (m_) std::exchange(m_, nullptr)->unlock();
    }
    bool owns() const { return m_ != nullptr; }

   private:
    AsyncMutex* m_ = nullptr;
  };

  AsyncMutex() = default;
  AsyncMutex(const AsyncMutex&) = delete;
  AsyncMutex& operator=(const AsyncMutex&) = delete;

  Task<Guard> lock();
  std::optional<Guard> try_lock();
  bool is_locked() const;

 private:
  void unlock();
  mutable std::mutex m_;
  bool locked_ = false;
  std::deque<std::shared_ptr<detail::Waiter>> waiters_;
};

// A value guarded by an AsyncMutex; holders copy values out and never keep the lock across
// network or process work.
template <class T>
class AsyncShared {
 public:
  class Locked {
   public:
    Locked(AsyncMutex::Guard g, T* v) : guard_(std::move(g)), value_(v) {}
    T& operator*() { return *value_; }
    T* operator->() { return value_; }

   private:
    AsyncMutex::Guard guard_;
    T* value_;
  };

  AsyncShared() = default;
  explicit AsyncShared(T value) : value_(std::move(value)) {}

  Task<Locked> lock() { co_return Locked(co_await mutex_.lock(), &value_); }
  Task<T> get() {
    auto g = co_await mutex_.lock();
    co_return value_;
  }
  Task<void> set(T value) {
    auto g = co_await mutex_.lock();
    value_ = std::move(value);
  }

 private:
  AsyncMutex mutex_;
  T value_{};
};

class Semaphore {
 public:
  class Permit {
   public:
    Permit() = default;
    explicit Permit(Semaphore* s) : s_(s) {}
    Permit(Permit&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
    Permit& operator=(Permit&& o) noexcept {
      if (this != &o) {
        reset();
        s_ = std::exchange(o.s_, nullptr);
      }
      return *this;
    }
    ~Permit() { reset(); }
    void reset() {
      if (s_) std::exchange(s_, nullptr)->release();
    }

   private:
    Semaphore* s_ = nullptr;
  };

  explicit Semaphore(std::size_t permits) : available_(permits) {}
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  Task<Permit> acquire();
  std::optional<Permit> try_acquire();
  std::size_t available() const;

 private:
  void release();
  mutable std::mutex m_;
  std::size_t available_;
  std::deque<std::shared_ptr<detail::Waiter>> waiters_;
};

// A one-way signal: once cancelled it stays cancelled and every waiter wakes.
class CancelSignal {
 public:
  CancelSignal() = default;
  CancelSignal(const CancelSignal&) = delete;
  CancelSignal& operator=(const CancelSignal&) = delete;

  void cancel();
  bool is_cancelled() const;
  // Completes when the signal is cancelled (at once if it already is).
  Task<void> wait();

 private:
  mutable std::mutex m_;
  bool cancelled_ = false;
  std::deque<std::shared_ptr<detail::Waiter>> waiters_;
};

// Suspends the calling coroutine for `d`.
Task<void> sleep_for(std::chrono::steady_clock::duration d);

}  // namespace vrr
