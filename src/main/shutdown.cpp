#include "main/shutdown.hpp"

#include "providers/process_groups.hpp"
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

namespace {

Task<void> kill_running_engines() {
  providers::kill_all_running_process_groups();
  co_return;
}

}  // namespace

void add_engine_shutdown_step(ShutdownSteps& steps) {
  steps.add("engines", kill_running_engines);
}

// An event task that was already under way may have started a tool after the first sweep.
void add_common_shutdown_steps(ShutdownSteps& steps) {
  steps.add("engines", kill_running_engines);
}

Task<void> wait_for_stop_request(std::shared_ptr<CancelSignal> stop) {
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
