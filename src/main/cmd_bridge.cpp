#include "main/commands.hpp"

#include "main/journal_start.hpp"
#include "main/shutdown.hpp"

#include "bridge/bridge.hpp"
#include "main/bridge_preflight.hpp"
#include "main/bridge_texts.hpp"
#include "mcp/configure.hpp"
#include "providers/factory.hpp"
#include "service/permissions.hpp"
#include "util/log.hpp"
#include "vontari/client.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include <cstdio>
#include <memory>

namespace vrr::app {

Task<Status> cmd_bridge(AppConfig config, BridgeOptions options) {
  auto log = log::get("vontari_ro_rirado::bridge");
  service::ensure_safe_process_cwd(config.workspace_dir);

  if (options.provider) config.provider = *options.provider;
  if (options.model) config.model = *options.model;
  config.watch_label = options.label;
  if (options.auto_approve) config.auto_approve_shell = true;

  auto engine = providers::create_provider(config.provider, config.model);
  bool available = engine && co_await engine->is_available();
  if (!available) {
    Task<Result<AppConfig>> offer = offer_setup_wizard(config);
    Result<AppConfig> after = co_await std::move(offer);
    if (!after) co_return std::move(after).error();
    config = std::move(*after);
  }

  std::fputs(texts::bridge_start_banner(config).c_str(), stdout);
  std::fflush(stdout);

  if (config.sync_mcp && config.api_key && config.api_secret) {
    (void)mcp::configure_all_mcp(*config.api_key, *config.api_secret, config.api_url);
  }

  auto shared = std::make_shared<AsyncShared<AppConfig>>(config);
  bridge::SignalRBridge bridge(bridge::BridgeDeps{.config = shared,
                                                  .client = vontari::VontariClient(config),
                                                  .pinned_provider = options.provider,
                                                  .pinned_model = options.model,
                                                  .journal = start_journal()});
  auto run_bridge = [](bridge::SignalRBridge b) -> Task<void> { co_await b.run(); };
  Task<void> bridge_task = run_bridge(bridge);
  auto ex = co_await boost::asio::this_coro::executor;
  boost::asio::co_spawn(ex, std::move(bridge_task), boost::asio::detached);

  co_await wait_for_stop_request();
  ShutdownSteps steps;
  add_engine_shutdown_step(steps);
  steps.add("bridge", [bridge]() mutable -> Task<void> {
    const auto& s = bridge.settings();
    (void)co_await bridge.stop(s.connect_limit + s.close_limit + std::chrono::seconds(3));
  });
  add_common_shutdown_steps(steps);
  co_await steps.run();
  co_return Status{};
}

}  // namespace vrr::app
