#include "util/timeout.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vrr {

namespace {

// True when the task finished first.
Task<bool> first_of(Task<void> task, Task<void> other) {
  using namespace boost::asio::experimental::awaitable_operators;
  auto r = co_await (std::move(task) || std::move(other));
  co_return r.index() == 0;
}

Task<void> deadline(std::chrono::steady_clock::duration limit) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, limit);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

Task<void> cancelled(std::shared_ptr<CancelSignal> signal) {
  co_await signal->wait();
}

// Runs `race` on a fresh strand of the caller's executor.
Task<bool> on_strand(Task<bool> race) {
  auto strand = boost::asio::make_strand(co_await boost::asio::this_coro::executor);
  co_return co_await boost::asio::co_spawn(strand, std::move(race), boost::asio::use_awaitable);
}

}  // namespace

Task<bool> with_timeout(Task<void> task, std::chrono::steady_clock::duration limit) {
  auto race = first_of(std::move(task), deadline(limit));
  co_return co_await on_strand(std::move(race));
}

Task<void> sleep_unless_cancelled(std::chrono::steady_clock::duration d,
                                  std::shared_ptr<CancelSignal> signal) {
  auto race = first_of(sleep_for(d), cancelled(std::move(signal)));
  (void)co_await on_strand(std::move(race));
}

namespace detail {

Task<bool> finished_before(Task<void> task, std::shared_ptr<CancelSignal> signal) {
  auto race = first_of(std::move(task), cancelled(std::move(signal)));
  co_return co_await on_strand(std::move(race));
}

}  // namespace detail

}  // namespace vrr
