#pragma once
// The state every copy of a VontariClient shares.

#include "vontari/client.hpp"

#include "util/runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <optional>
#include <shared_mutex>
#include <type_traits>

namespace vrr::vontari {

struct VontariClient::State {
  State(std::string base, http::Client client)
      : base_url(std::move(base)), http(std::move(client)) {}

  const std::string base_url;
  http::Client http;
  // Held only for short reads and writes, never across a request.
  mutable std::shared_mutex session_mutex;
  ClientSession session;
  // Serialises token refreshes.
  AsyncMutex refresh_lock;
  // Told of the token's renewals and replacements.
  TokenListeners token_listeners;
  // The running configuration whose token follows the session's; none: no copy is kept.
  std::shared_ptr<AsyncShared<AppConfig>> config_copy;
};

namespace detail {

template <class F, class R>
Task<std::optional<R>> call_wrapped(F f) {
  co_return std::optional<R>(f());
}

}  // namespace detail

// Runs `f` on the blocking pool and resumes on the caller's executor with its result. Unlike
// vrr::run_blocking it works for results without an empty state (Result<T>), and it never
// puts a capturing lambda inside a co_await expression: GCC 12 destroys such temporaries
// twice.
template <class F>
auto run_blocking_result(F f) -> Task<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  Task<std::optional<R>> work = detail::call_wrapped<F, R>(std::move(f));
  auto out = co_await boost::asio::co_spawn(blocking_executor(), std::move(work),
                                            boost::asio::use_awaitable);
  co_return std::move(*out);
}

}  // namespace vrr::vontari
