#pragma once
// Racing a task against a deadline or a cancel signal. The loser is cancelled through Asio's
// per-operation cancellation, so everything it owns (sockets, children, queue places) is
// released before these return. Each race runs on a strand of the caller's executor:
// per-operation cancellation must not run on one thread while the cancelled operation
// completes on another.

#include "util/async.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <memory>
#include <optional>
#include <variant>

namespace vrr {

namespace detail {

// The task's value, or nothing when `other` finished first.
template <class T>
Task<std::optional<T>> first_of(Task<T> task, Task<void> other) {
  using namespace boost::asio::experimental::awaitable_operators;
  auto r = co_await (std::move(task) || std::move(other));
  if (r.index() == 0) co_return std::move(std::get<0>(r));
  co_return std::nullopt;
}

// True when the task finished first.
inline Task<bool> first_of(Task<void> task, Task<void> other) {
  using namespace boost::asio::experimental::awaitable_operators;
  auto r = co_await (std::move(task) || std::move(other));
  co_return r.index() == 0;
}

inline Task<void> deadline(std::chrono::steady_clock::duration limit) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, limit);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

inline Task<void> cancelled(std::shared_ptr<CancelSignal> signal) {
  co_await signal->wait();
}

// Runs `race` on a fresh strand of the caller's executor.
template <class R>
Task<R> on_strand(Task<R> race) {
  auto strand = boost::asio::make_strand(co_await boost::asio::this_coro::executor);
  co_return co_await boost::asio::co_spawn(strand, std::move(race), boost::asio::use_awaitable);
}

}  // namespace detail

// The task's result, or nothing when `limit` passed first.
template <class T>
Task<std::optional<T>> with_timeout(Task<T> task, std::chrono::steady_clock::duration limit) {
  auto race = detail::first_of(std::move(task), detail::deadline(limit));
  co_return co_await detail::on_strand(std::move(race));
}

// For tasks without a value: true when the task finished in time.
inline Task<bool> with_timeout(Task<void> task, std::chrono::steady_clock::duration limit) {
  auto race = detail::first_of(std::move(task), detail::deadline(limit));
  co_return co_await detail::on_strand(std::move(race));
}

// The task's result, or nothing when `signal` fired first (or had already fired).
template <class T>
Task<std::optional<T>> unless_cancelled(Task<T> task, std::shared_ptr<CancelSignal> signal) {
  auto race = detail::first_of(std::move(task), detail::cancelled(std::move(signal)));
  co_return co_await detail::on_strand(std::move(race));
}

// A pause that ends early when `signal` fires (or had already fired).
inline Task<void> sleep_unless_cancelled(std::chrono::steady_clock::duration d,
                                         std::shared_ptr<CancelSignal> signal) {
  auto race = detail::first_of(sleep_for(d), detail::cancelled(std::move(signal)));
  (void)co_await detail::on_strand(std::move(race));
}

}  // namespace vrr
