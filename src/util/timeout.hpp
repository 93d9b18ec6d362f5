#pragma once
// Racing a task against a deadline. The loser is cancelled through Asio's per-operation
// cancellation, so everything it owns (sockets, children) is released before this returns.
// The race runs on a strand of the caller's executor: per-operation cancellation must not run
// on one thread while the cancelled operation completes on another.

#include "util/async.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <optional>
#include <variant>

namespace vrr {

namespace detail {
template <class T>
Task<std::optional<T>> race_deadline(Task<T> task, std::chrono::steady_clock::duration limit) {
  using namespace boost::asio::experimental::awaitable_operators;
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, limit);
  auto r = co_await (std::move(task) || timer.async_wait(boost::asio::use_awaitable));
  if (r.index() == 0) co_return std::move(std::get<0>(r));
  co_return std::nullopt;
}

inline Task<bool> race_deadline(Task<void> task, std::chrono::steady_clock::duration limit) {
  using namespace boost::asio::experimental::awaitable_operators;
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, limit);
  auto r = co_await (std::move(task) || timer.async_wait(boost::asio::use_awaitable));
  co_return r.index() == 0;
}
}  // namespace detail

// The task's result, or nothing when `limit` passed first.
template <class T>
Task<std::optional<T>> with_timeout(Task<T> task, std::chrono::steady_clock::duration limit) {
  auto strand = boost::asio::make_strand(co_await boost::asio::this_coro::executor);
  auto race = detail::race_deadline(std::move(task), limit);
  co_return co_await boost::asio::co_spawn(strand, std::move(race), boost::asio::use_awaitable);
}

// For tasks without a value: true when the task finished in time.
inline Task<bool> with_timeout(Task<void> task, std::chrono::steady_clock::duration limit) {
  auto strand = boost::asio::make_strand(co_await boost::asio::this_coro::executor);
  auto race = detail::race_deadline(std::move(task), limit);
  co_return co_await boost::asio::co_spawn(strand, std::move(race), boost::asio::use_awaitable);
}

}  // namespace vrr
