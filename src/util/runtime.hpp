#pragma once
// The process-wide asynchronous runtime: one io_context served by a small pool of threads,
// plus its own pool for blocking work (file and system-tool calls) so that it never stalls
// the I/O threads. The runtime joins that pool before its io_context goes away, so a blocking
// job never hands its result to a destroyed context, and destroys the pool (with the work it
// never started, which holds the io_context's executors) before the io_context.

#include "util/async.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_future.hpp>

#include <thread>
#include <type_traits>
#include <vector>

namespace vrr {

class Runtime {
 public:
  // `threads` of 0 means one per core, at least two.
  explicit Runtime(unsigned threads = 0);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  boost::asio::any_io_executor executor() { return io_.get_executor(); }
  boost::asio::io_context& context() { return io_; }

  // Runs `task` on the runtime and waits for its result in the calling thread (which must not
  // be one of the runtime's own). Exceptions from the task are rethrown here.
  template <class T>
  T block_on(Task<T> task) {
    return boost::asio::co_spawn(io_, std::move(task), boost::asio::use_future).get();
  }

  // Stops the runtime and joins its threads; pending work is abandoned, blocking jobs already
  // running are waited for.
  void shutdown();

 private:
  boost::asio::io_context io_;
  // Declared after the io_context so that it goes first: what is left in its queue once it is
  // stopped refers to the io_context (the callers' executors and frames) and is destroyed
  // while that still exists. Its jobs are joined in shutdown(), before either goes.
  boost::asio::thread_pool blocking_{4};
  std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
  std::vector<std::thread> threads_;
};

// The blocking pool of the runtime whose thread calls this, else a process-wide fallback pool.
boost::asio::any_io_executor blocking_executor();

// Runs `f` on the blocking pool and resumes the caller on its own executor with the result.
// Deliberately not a coroutine itself: GCC 12 destroys a by-value temporary argument of a
// coroutine twice when the call sits inside a co_await expression.
template <class F>
auto run_blocking(F f) -> Task<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  return boost::asio::co_spawn(
      blocking_executor(), [f = std::move(f)]() mutable -> Task<R> { co_return f(); },
      boost::asio::use_awaitable);
}

}  // namespace vrr
