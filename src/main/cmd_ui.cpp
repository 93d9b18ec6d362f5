#include "main/commands.hpp"
#include "main/journal_start.hpp"
#include "main/shutdown.hpp"
#include "main/ui_command.hpp"
#include "main/ui_texts.hpp"
#include "platform/open_browser.hpp"
#include "providers/installer.hpp"
#include "util/log.hpp"
#include "vontari/client.hpp"
#include "web/access.hpp"
#include "web/instance_probe.hpp"
#include "web/listener.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cstdio>

namespace vrr::app {

namespace asio = boost::asio;

namespace {

auto logger() {
  return log::get("vontari_ro_rirado::ui");
}

// Flushes at once, so that a notice is visible before the next slow step even when stdout is a
// pipe.
void print(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}

// How long the bridge may take to leave the service: a connection attempt in progress finishes
// first, then the close handshake.
std::chrono::milliseconds bridge_stop_limit(const bridge::BridgeSettings& s) {
  return s.connect_limit + s.close_limit + std::chrono::seconds(3);
}

}  // namespace

Task<Status> run_ui(AppConfig config, UiOptions options, UiEnvironment env) {
  if (!env.open_browser) env.open_browser = &platform::open_in_browser;
  env.services.ensure_safe_process_cwd(config.workspace_dir);
  const Lang lang = config.resolved_language();
  const std::string url = web::dashboard_url(options.port);

  auto bound = co_await web::Listener::bind("127.0.0.1", options.port);
  if (!bound) {
    if (!web::is_address_in_use(bound.error())) co_return std::move(bound).error();
    // Whoever holds the port gets the token only by proving it holds it already: any local
    // user could have bound the port first.
    const std::optional<std::string> token = web::read_dashboard_token();
    const bool ours = token && co_await web::port_holds_our_dashboard(options.port, *token);
    if (options.no_open) {
      // The autostart instance: nothing to open, and its log is all anyone will read.
      if (ours) {
        logger()->error("Port {} is already served by this user's dashboard; this instance exits",
                        options.port);
      } else {
        logger()->error(
            "Port {} is held by another program that is not this user's dashboard; this "
            "instance exits without serving the dashboard",
            options.port);
      }
      co_return std::move(bound).error();
    }
    if (ours) {
      print(texts::ui_already_running(lang, url));
      web::open_dashboard(url, token, env.open_browser);
    } else {
      print(texts::ui_port_taken(lang, options.port, url));
      env.open_browser(url);
    }
    co_return Status{};
  }
  web::Listener listener = std::move(*bound);
  const std::uint16_t port = listener.port();

  if (config.sync_mcp && config.api_key && config.api_secret) {
    (void)co_await env.services.configure_all_mcp(*config.api_key, *config.api_secret,
                                                  config.api_url);
  }

  if (!co_await providers::has_any_ai_cli()) print(texts::ui_no_ai_tool(lang));

  auto token = web::load_or_create_dashboard_token();
  if (!token) co_return std::move(token).error();

  auto shared = std::make_shared<AsyncShared<AppConfig>>(config);
  web::WebUiOptions server_options = env.server_options;
  server_options.open_browser = env.open_browser;
  // One journal: the bridge writes it, the dashboard reads its history and sums its usage.
  std::shared_ptr<journal::JournalWriter> journal = server_options.journal;
  if (!journal) journal = start_journal();
  server_options.journal = journal;
  web::DashboardServices services = env.services;
  if (journal) {
    // Read on the journal's own thread, in turn with the bridge's writes.
    services.history = [journal](journal::HistoryQuery query) {
      return journal->history(std::move(query));
    };
  }
  auto server = web::WebUiServer::create(shared, port, *token, std::move(services), server_options);
  bridge::BridgeSettings settings = env.bridge_settings.value_or(bridge::BridgeSettings{});
  bridge::SignalRBridge bridge(bridge::BridgeDeps{.config = shared,
                                                  .client = vontari::VontariClient(config),
                                                  .settings = settings,
                                                  .event_sender = server->event_sender(),
                                                  .running_flag = server->running_flag,
                                                  .metrics = server->metrics(),
                                                  .journal = journal});
  auto ex = co_await asio::this_coro::executor;
  // The bridge's copy lives in the task; run() uses its members for as long as it runs.
  auto run_bridge = [](bridge::SignalRBridge b) -> Task<void> { co_await b.run(); };
  Task<void> bridge_task = run_bridge(bridge);
  asio::co_spawn(ex, std::move(bridge_task), asio::detached);

  auto serve = [](std::shared_ptr<web::WebUiServer> s, web::Listener l, bool open) -> Task<void> {
    co_await s->start_with_listener(std::move(l), open);
  };
  Task<void> serve_task = serve(server, std::move(listener), !options.no_open);
  asio::co_spawn(ex, std::move(serve_task), asio::detached);
  if (env.on_ready) env.on_ready(server, bridge);

  co_await wait_for_stop_request(env.stop);

  ShutdownSteps steps;
  add_engine_shutdown_step(steps);
  steps.add("dashboard", [server]() -> Task<void> {
    server->stop();
    co_return;
  });
  steps.add("bridge", [bridge, limit = bridge_stop_limit(settings)]() mutable -> Task<void> {
    (void)co_await bridge.stop(limit);
  });
  add_common_shutdown_steps(steps);
  co_await steps.run();
  co_return Status{};
}

Task<Status> cmd_ui(AppConfig config, UiOptions options) {
  UiEnvironment env;
  env.services = wired_dashboard_services();
  co_return co_await run_ui(std::move(config), options, std::move(env));
}

}  // namespace vrr::app
