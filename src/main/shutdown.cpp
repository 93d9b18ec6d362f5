/*
 * Holds named clean-up steps and awaits them one at a time, so a step starts only once the earlier
 * ones have ended. A std::exception from a step is logged under its name and the loop goes on.
 */
#include "main/shutdown.hpp"

#include "util/log.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <csignal>
#include <exception>

namespace vrr::app {

namespace asio = boost::asio;

void ShutdownSteps::add(std::string name, Step step) {
  steps_.emplace_back(std::move(name), std::move(step));
}

Task<void> ShutdownSteps::run() {
  auto log = log::get("vontari_ro_rirado");
  for (auto& [name, step] : steps_) {
    try {
      co_await step();
    } catch (const std::exception& e) {
      log->warn("Shutdown step '{}' failed: {}", name, e.what());
    }
  }
}

void add_common_shutdown_steps(ShutdownSteps& /*steps*/) {}

Task<void> wait_for_stop_request(std::shared_ptr<CancelSignal> stop) {
  // With a cancel signal given, it alone is waited for; SIGINT and SIGTERM are not registered on
  // this path.
  if (stop) {
    co_await stop->wait();
    co_return;
  }
  asio::signal_set signals(co_await asio::this_coro::executor, SIGINT, SIGTERM);
  auto [ec, number] = co_await signals.async_wait(asio::as_tuple(asio::use_awaitable));
  (void)ec;
  (void)number;
}

}  // namespace vrr::app
