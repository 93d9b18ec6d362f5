#pragma once
// Racing a task against a deadline or a cancel signal. The loser is cancelled through Asio's
// per-operation cancellation, so everything it owns (sockets, children, queue places) is
// released before these return. Each race runs on a strand of the caller's executor:
// per-operation cancellation must not run on one thread while the cancelled operation
// completes on another. The races themselves are compiled once, in timeout.cpp, for tasks
// without a value; a task's value is kept aside while it runs in one of them.

#include "util/async.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace vrr {

// For tasks without a value: true when the task finished in time.
Task<bool> with_timeout(Task<void> task, std::chrono::steady_clock::duration limit);

// A pause that ends early when `signal` fires (or had already fired).
Task<void> sleep_unless_cancelled(std::chrono::steady_clock::duration d,
                                  std::shared_ptr<CancelSignal> signal);

namespace detail {

// True when the task finished before `signal` fired (or had already fired).
Task<bool> finished_before(Task<void> task, std::shared_ptr<CancelSignal> signal);

// Runs the task and puts its value into `out`. The caller's frame owns `out` and outlives
// the race, which has ended this task (finished or cancelled) before it returns.
template <class T>
Task<void> keep_result(Task<T> task, std::optional<T>& out) {
  out.emplace(co_await std::move(task));
}

}  // namespace detail

// The task's result, or nothing when `limit` passed first.
template <class T>
Task<std::optional<T>> with_timeout(Task<T> task, std::chrono::steady_clock::duration limit) {
  std::optional<T> out;
  auto kept = detail::keep_result(std::move(task), out);
  if (!co_await with_timeout(std::move(kept), limit)) co_return std::nullopt;
  co_return std::move(out);
}

// The task's result, or nothing when `signal` fired first (or had already fired).
template <class T>
Task<std::optional<T>> unless_cancelled(Task<T> task, std::shared_ptr<CancelSignal> signal) {
  std::optional<T> out;
  auto kept = detail::keep_result(std::move(task), out);
  if (!co_await detail::finished_before(std::move(kept), std::move(signal))) {
    co_return std::nullopt;
  }
  co_return std::move(out);
}

}  // namespace vrr
