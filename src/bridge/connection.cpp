// The bridge's side of one hub connection: the session token and identity it starts with, and
// the duties the connection hands back (events, the ticks' work, recovery, the hub's status).

#include "hub/connection.hpp"
#include "bridge/bridge.hpp"
#include "bridge/bridge_state.hpp"
#include "util/log.hpp"
#include "util/spawn.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>

#include <atomic>
#include <exception>

namespace vrr::bridge {

namespace asio = boost::asio;

namespace {

constexpr std::string_view kLogModule = "vontari_ro_rirado::signalr";

auto logger() {
  return log::get(kLogModule);
}

// What one connection asks of the bridge. Background work runs on the runtime at large, not on
// the connection's strand.
class ConnectionDuties final : public hub::HubDuties {
 public:
  ConnectionDuties(std::shared_ptr<BridgeState> bridge, asio::any_io_executor wide,
                   asio::any_io_executor event_executor)
      : bridge_(std::move(bridge)), wide_(std::move(wide)), events_(std::move(event_executor)) {}

  void opened() override {
    // What a restart left unanswered is taken up once, when the bridge can first post.
    if (bridge_->journal && !bridge_->recovery_started.exchange(true)) {
      spawn_logged(wide_, holding(bridge_, bridge_->recover_unfinished()), "recovery", kLogModule);
    }
  }

  void delivering(bool yes) override {
    bridge_->metrics->set_hub_status(yes ? metrics::HubStatus::Connected
                                         : metrics::HubStatus::Reconnecting);
  }

  void deliver(hub::InboxInvocation invocation) override {
    bridge_->take_in(std::move(invocation), events_);
  }

  Task<hub::ConfigCheck> config_tick() override {
    if (bridge_->stop_requested()) co_return hub::ConfigCheck{.stopping = true};
    co_await bridge_->sync_config_from_disk_if_changed();
    const bool signed_in = (co_await bridge_->config->get()).token.has_value();
    co_return hub::ConfigCheck{.signed_in = signed_in};
  }

  void heartbeat() override {
    if (!heartbeat_in_flight_->exchange(true)) {
      spawn_logged(wide_, holding(bridge_, bridge_->heartbeat(heartbeat_in_flight_)), "heartbeat",
                   kLogModule);
    }
    // A connection can last for days: the downloads folder is tidied on the way.
    spawn_logged(wide_, prune_downloads_if_due(), "downloads cleanup", kLogModule);
  }

  Task<void> forced_off() override {
    if (bridge_->running_flag) co_await (*bridge_->running_flag)->set(false);
  }

 private:
  std::shared_ptr<BridgeState> bridge_;
  asio::any_io_executor wide_;
  asio::any_io_executor events_;
  // At most one heartbeat of this connection at a time.
  BridgeState::Flag heartbeat_in_flight_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

Task<Status> BridgeState::connect_and_listen() {
  // The token and identity the connection starts with.
  AppConfig cfg = co_await config->get();
  auto token = co_await client.ensure_valid_token(cfg);
  if (!token) {
    co_return std::move(token).error().context(
        "Client is not authenticated. Please run 'vontari-ro-rirado login' first.");
  }
  auto identity = client.identity_snapshot();
  {
    auto c = co_await config->lock();
    if (identity.user_id) c->user_id = identity.user_id;
    if (identity.user_name) c->user_name = identity.user_name;
    if (identity.user_nickname) c->user_nickname = identity.user_nickname;
    cfg = *c;
  }

  asio::any_io_executor wide = co_await asio::this_coro::executor;
  auto duties =
      std::make_shared<ConnectionDuties>(shared_from_this(), wide, event_executor.value_or(wide));
  hub::HubOptions options{*settings, cfg.api_url};
  Task<Status> connection = hub::run_connection(std::move(options), std::move(*token), client,
                                                outgoing_sender, std::move(duties));
  co_return co_await std::move(connection);
}

}  // namespace vrr::bridge
