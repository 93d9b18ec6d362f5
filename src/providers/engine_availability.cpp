#include "providers/engine_availability.hpp"

#include "providers/factory.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace vrr::providers {

namespace asio = boost::asio;

Task<bool> is_engine_available(Engine engine, AppConfig config) {
  if (engine_traits(engine).always_available) co_return true;
  auto provider = create_provider_with_config(engine, config);
  co_return co_await provider->is_available();
}

Task<std::array<bool, 4>> check_engines_available(AppConfig config) {
  // Spawned on one strand: the group's cancellation must not race with completions on other
  // threads.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  Task<bool> t0 = is_engine_available(kCheckedEngines[0], config);
  Task<bool> t1 = is_engine_available(kCheckedEngines[1], config);
  Task<bool> t2 = is_engine_available(kCheckedEngines[2], config);
  Task<bool> t3 = is_engine_available(kCheckedEngines[3], config);
  auto group = asio::experimental::make_parallel_group(
      asio::co_spawn(strand, std::move(t0), asio::deferred),
      asio::co_spawn(strand, std::move(t1), asio::deferred),
      asio::co_spawn(strand, std::move(t2), asio::deferred),
      asio::co_spawn(strand, std::move(t3), asio::deferred));
  auto [order, e0, r0, e1, r1, e2, r2, e3, r3] =
      co_await group.async_wait(asio::experimental::wait_for_all(), asio::use_awaitable);
  (void)order;
  co_return std::array<bool, 4>{!e0 && r0, !e1 && r1, !e2 && r2, !e3 && r3};
}

}  // namespace vrr::providers
