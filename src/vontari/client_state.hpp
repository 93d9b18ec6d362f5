#pragma once
// The state every copy of a VontariClient shares.

#include "vontari/client.hpp"

#include "util/runtime.hpp"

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
};

// run_blocking for work that returns a Result (which has no empty state of its own).
template <class F>
auto run_blocking_result(F f) -> Task<std::invoke_result_t<F&>> {
  using R = std::invoke_result_t<F&>;
  auto out = co_await run_blocking([f = std::move(f)]() mutable { return std::optional<R>(f()); });
  co_return std::move(*out);
}

}  // namespace vrr::vontari
