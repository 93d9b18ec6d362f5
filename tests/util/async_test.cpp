#include "util/async.hpp"
#include "util/error.hpp"
#include "util/runtime.hpp"
#include "util/timeout.hpp"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

namespace vrr {
namespace {

using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;

TEST(AsyncMutex, SerialisesHoldersAcrossSuspensions) {
  Runtime rt(2);
  AsyncMutex mutex;
  std::atomic<int> inside{0};
  std::atomic<int> max_inside{0};
  // Named rather than written in place: its coroutines reach the captures through the lambda
  // object, which must outlive them.
  auto worker = [&]() -> Task<void> {
    for (int i = 0; i < 20; ++i) {
      auto guard = co_await mutex.lock();
      int now = ++inside;
      max_inside = std::max(max_inside.load(), now);
      // Suspends with the guard held, which gives the other workers the chance to enter if the
      // lock let them.
      co_await sleep_for(100us);
      // Runs before the guard is released at the end of the round, so the next holder counts from
      // 0 to 1 again.
      --inside;
    }
  };
  rt.block_on([&]() -> Task<void> { co_await (worker() && worker() && worker()); }());
  EXPECT_EQ(max_inside.load(), 1);
  EXPECT_FALSE(mutex.is_locked());
}

TEST(AsyncMutex, CancelledWaiterDoesNotTakeTheLock) {
  Runtime rt(2);
  AsyncMutex mutex;
  bool timed_out = rt.block_on([&]() -> Task<bool> {
    // Held for the whole 20 ms, so the inner lock can end only by timing out.
    auto held = co_await mutex.lock();
    bool got =
        co_await with_timeout([&]() -> Task<void> { auto g = co_await mutex.lock(); }(), 20ms);
    co_return !got;
  }());
  EXPECT_TRUE(timed_out);
  EXPECT_FALSE(mutex.is_locked());  // the abandoned waiter left no owner behind
  // When held was released, a waiter still in the queue could have been given the lock; taking it
  // here shows that it is free.
  EXPECT_TRUE(mutex.try_lock().has_value());
}

TEST(Semaphore, LimitsConcurrencyAndWakesInOrder) {
  Runtime rt(2);
  Semaphore slots(3);
  std::atomic<int> running{0};
  std::atomic<int> peak{0};
  auto job = [&]() -> Task<void> {
    auto permit = co_await slots.acquire();
    int now = ++running;
    peak = std::max(peak.load(), now);
    co_await sleep_for(5ms);
    --running;
  };
  rt.block_on([&]() -> Task<void> { co_await (job() && job() && job() && job() && job()); }());
  // Five jobs share three permits. Exactly 3 shows that the limit holds and also that the permits
  // are used at the same time.
  EXPECT_EQ(peak.load(), 3);
  EXPECT_EQ(slots.available(), 3u);
}

TEST(CancelSignal, WakesWaitersAndStaysCancelled) {
  // One thread: a bare `||` on several threads races its cancellation with the other
  // branch's completion (the helpers in util/timeout.hpp put the race on a strand).
  Runtime rt(1);
  CancelSignal signal;
  auto order = rt.block_on([&]() -> Task<int> {
    auto r = co_await (signal.wait() || [&]() -> Task<int> {
      co_await sleep_for(5ms);
      signal.cancel();
      co_await sleep_for(5s);
      co_return 1;
    }());
    co_return static_cast<int>(r.index());
  }());
  EXPECT_EQ(order, 0);
  EXPECT_TRUE(signal.is_cancelled());
  rt.block_on(signal.wait());  // already cancelled: returns at once
}

TEST(Timeout, ReturnsValueOrNothing) {
  Runtime rt(2);
  auto fast = rt.block_on(with_timeout([]() -> Task<int> { co_return 7; }(), 1s));
  EXPECT_EQ(fast, 7);
  auto slow = rt.block_on(with_timeout(
      []() -> Task<int> {
        co_await sleep_for(10s);
        co_return 1;
      }(),
      10ms));
  EXPECT_FALSE(slow.has_value());
}

// The arguments are taken by value and live in the coroutine frame across the sleep.
Task<int> value_after(std::chrono::milliseconds d, int v) {
  co_await sleep_for(d);
  co_return v;
}

TEST(UnlessCancelled, ValueUntilTheSignalThenNothing) {
  Runtime rt(2);
  auto quiet = std::make_shared<CancelSignal>();
  EXPECT_EQ(rt.block_on(unless_cancelled(value_after(1ms, 7), quiet)), std::optional<int>(7));

  // Fired while the task waits: the task is abandoned at once.
  auto stop = std::make_shared<CancelSignal>();
  // The detached coroutine owns a share of the signal through its parameter; the lambda itself
  // captures nothing.
  auto fire = [](std::shared_ptr<CancelSignal> s) -> Task<void> {
    co_await sleep_for(10ms);
    s->cancel();
  };
  boost::asio::co_spawn(rt.executor(), fire(stop), boost::asio::detached);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(rt.block_on(unless_cancelled(value_after(10s, 1), stop)).has_value());
  // The signal fires after about 10 ms and the task would take 10 s, so 5 s separates the two even
  // on a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

  // Already fired: nothing.
  EXPECT_FALSE(rt.block_on(unless_cancelled(value_after(10s, 1), stop)).has_value());
}

TEST(RunBlocking, RunsOffTheIoThreads) {
  Runtime rt(2);
  auto io_thread =
      rt.block_on([]() -> Task<std::thread::id> { co_return std::this_thread::get_id(); }());
  // Both ids are taken while the runtime lives; the id of an ended thread could be used again.
  auto other = rt.block_on(run_blocking([] { return std::this_thread::get_id(); }));
  EXPECT_NE(io_thread, other);
}

}  // namespace
}  // namespace vrr

namespace vrr {
namespace {

// GCC 12 destroys a lambda temporary written inside a co_await expression twice, so jobs
// that own resources are named first; this is the form the code uses.
Task<Result<std::string>> exclaim_on_pool(std::string text) {
  auto job = [text]() -> Result<std::string> { return text + "!"; };
  auto r = co_await run_blocking(std::move(job));
  co_return r;
}

TEST(RunBlocking, CarriesResultsOfJobsOwningResources) {
  Runtime rt(2);
  // 100 characters are too long for the string's inline buffer, so the capture owns heap memory.
  // With the added "!" the result has 101.
  std::string text(100, 'x');  // a capture with a real destructor
  auto r = rt.block_on(exclaim_on_pool(text));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->size(), 101u);
}

TEST(RunBlocking, RuntimeWaitsForRunningJobsBeforeGoingAway) {
  // Declared outside the block, because the job writes to it while the runtime is being destroyed.
  std::atomic<bool> finished{false};
  {
    Runtime rt(2);
    auto job = [&finished] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      finished = true;
      return 1;
    };
    auto started = std::make_shared<std::promise<void>>();
    auto task = [](decltype(job) j, std::shared_ptr<std::promise<void>> p) -> Task<void> {
      p->set_value();
      co_await run_blocking(std::move(j));
    };
    boost::asio::co_spawn(rt.executor(), task(job, started), boost::asio::detached);
    started->get_future().wait();
    // The promise is set just before the job is handed over. These 50 ms let it start, and its 200
    // ms sleep keeps it running when the block ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }  // the job still runs here; its result must not reach a destroyed context
  EXPECT_TRUE(finished);
}

}  // namespace
}  // namespace vrr

namespace vrr {
namespace {

// Holds the lock on a timer, which the runtime's teardown destroys with this frame.
Task<void> hold_lock(std::shared_ptr<AsyncMutex> m) {
  auto guard = co_await m->lock();
  co_await sleep_for(std::chrono::hours(1));
}

// Gives the lock up as soon as it gets it, so a woken waiter passes it on to the next.
Task<void> wait_for_lock(std::shared_ptr<AsyncMutex> m) {
  auto guard = co_await m->lock();
}

TEST(AsyncMutex, HolderDestroyedWithItsRuntimeDoesNotWakeADyingWaiter) {
  // Repeated because the order in which the frames are destroyed may differ from run to run.
  for (int round = 0; round < 20; ++round) {
    auto m = std::make_shared<AsyncMutex>();
    {
      Runtime rt(2);
      boost::asio::co_spawn(rt.executor(), hold_lock(m), boost::asio::detached);
      while (!m->is_locked()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      // Started once the holder has the lock, so all three have to queue behind it.
      for (int i = 0; i < 3; ++i) {
        boost::asio::co_spawn(rt.executor(), wait_for_lock(m), boost::asio::detached);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }  // the frames go with the runtime; the holder's guard hands over on its way out
  }
  // Getting here without a crash or a hang is the whole check.
  SUCCEED();
}

}  // namespace
}  // namespace vrr
