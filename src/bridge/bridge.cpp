/*
 * Builds the state one bridge shares among its coroutines and keeps that bridge connected until it
 * is told to stop. The public handle is a thin shell: each call passes its shared state to a free
 * coroutine, which keeps it alive. The main loop goes round config sync, download pruning,
 * credential check, optional pause and one connection, and renews the token after a failed
 * connection. Two signals link the loop with its stopper: one asks it to end, the other reports
 * that it has.
 */
#include "bridge/bridge.hpp"

#include "bridge/bridge_state.hpp"

#include "hub/framing.hpp"
#include "mcp/configure.hpp"
#include "util/log.hpp"
#include "util/timeout.hpp"

#include <exception>

namespace vrr::bridge {

namespace {
auto logger() {
  return log::get("vontari_ro_rirado::signalr");
}
}  // namespace

// An empty mcp_resync or metrics gets a default, so later code can use both without a null check.
// room_runs takes an aliasing shared_ptr: it points at the waiting counter inside metrics but owns
// the whole metrics object, so the counter cannot dangle.
BridgeState::BridgeState(BridgeDeps deps)
    : config(std::move(deps.config)),
      client(std::move(deps.client)),
      event_sender(std::move(deps.event_sender)),
      running_flag(std::move(deps.running_flag)),
      settings(std::make_shared<const BridgeSettings>(std::move(deps.settings))),
      invocation_observer(std::move(deps.invocation_observer)),
      mcp_resync(deps.mcp_resync ? std::move(deps.mcp_resync) : McpResync(&mcp::configure_all_mcp)),
      metrics(deps.metrics ? std::move(deps.metrics) : std::make_shared<metrics::BridgeMetrics>()),
      pinned_provider(std::move(deps.pinned_provider)),
      pinned_model(std::move(deps.pinned_model)),
      journal(std::move(deps.journal)),
      event_executor(std::move(deps.event_executor)),
      recent_replies(std::make_shared<AsyncShared<RecentReplies>>()),
      processed_comments(std::make_shared<AsyncShared<ProcessedCommentCache>>()),
      outgoing_sender(std::make_shared<AsyncShared<std::shared_ptr<hub::OutgoingQueue>>>()),
      recent_event_hashes(
          std::make_shared<AsyncShared<std::map<std::uint64_t, Clock::time_point>>>()),
      history(std::make_shared<AsyncShared<ConversationHistory>>()),
      room_runs(std::shared_ptr<metrics::WaitingMessages>(metrics, &metrics->waiting())),
      last_summary_day(std::make_shared<AsyncShared<std::optional<std::uint64_t>>>()),
      refusals(std::make_shared<AsyncShared<RefusalMemory>>()),
      execution_slots(std::make_shared<Semaphore>(3)),
      known_credentials_mtime(
          std::make_shared<AsyncShared<std::optional<std::filesystem::file_time_type>>>(
              AppConfig::credentials_mtime())),
      stop_signal(std::make_shared<CancelSignal>()),
      stopped_signal(std::make_shared<CancelSignal>()) {}

SignalRBridge::SignalRBridge(BridgeDeps deps)
    : state_(std::make_shared<BridgeState>(std::move(deps))) {}

namespace {

// The handle's coroutines hold the state in their frames: the loop outlives every handle.
Task<void> run_state(std::shared_ptr<BridgeState> state) {
  co_await state->run();
}

Task<bool> stop_state(std::shared_ptr<BridgeState> state, std::chrono::milliseconds limit) {
  co_return co_await state->stop(limit);
}

}  // namespace

// The state parameter is never read; its copy in the coroutine frame keeps the bridge alive until
// the task ends.
Task<void> holding(std::shared_ptr<BridgeState> state, Task<void> task) {
  co_await std::move(task);
}

// Deliberately not a coroutine itself: its frame would hold only this, which may be destroyed
// while the loop still runs.
Task<void> SignalRBridge::run() {
  return run_state(state_);
}

Task<bool> SignalRBridge::stop(std::chrono::milliseconds limit) {
  return stop_state(state_, limit);
}

bool SignalRBridge::stop_requested() const {
  return state_->stop_requested();
}

// The reference is good only while the shared state lives.
const BridgeSettings& SignalRBridge::settings() const {
  return *state_->settings;
}

Task<bool> BridgeState::stop(std::chrono::milliseconds limit) {
  stop_signal->cancel();
  // The signal is passed as a parameter because parameters are kept in the coroutine frame, while
  // captures stay in the lambda object.
  auto done = [](std::shared_ptr<CancelSignal> stopped) -> Task<void> { co_await stopped->wait(); };
  Task<void> wait = done(stopped_signal);
  co_return co_await with_timeout(std::move(wait), limit);
}

Task<void> BridgeState::run() {
  // The running bridge's configuration is the one the engines and the dashboard read: the
  // session keeps its token (a bridge made only to handle events keeps its own).
  client.keep_config_token(config);
  // However the loop ends, stop() learns of it.
  struct Stopped {
    std::shared_ptr<CancelSignal> signal;
    std::shared_ptr<metrics::BridgeMetrics> metrics;
    // The status is set before the signal, so whoever wakes from stop() already sees Stopped.
    ~Stopped() {
      metrics->set_hub_status(metrics::HubStatus::Stopped);
      signal->cancel();
    }
  } stopped{stopped_signal, metrics};
  // A pause that ends early when the bridge is asked to stop.
  auto pause = [this](std::chrono::milliseconds d) {
    return sleep_unless_cancelled(d, stop_signal);
  };
  // True lets the next connection start without the reconnect pause: on the first round, and right
  // after credentials appear.
  bool skip_delay = true;
  bool waiting_logged = false;
  bool connected_before = false;
  while (!stop_requested()) {
    // Runs before the credential check, so anything it loads into config counts in this same
    // round.
    co_await sync_config_from_disk_if_changed();
    co_await prune_downloads_if_due();
    bool has_credentials = false;
    {
      // The inner scope releases the config lock before the long waits below. A token alone is
      // enough; a key needs its secret too.
      auto cfg = co_await config->lock();
      has_credentials = cfg->token.has_value() || (cfg->api_key && cfg->api_secret);
    }
    if (!has_credentials) {
      metrics->set_hub_status(metrics::HubStatus::SignedOut);
      client.clear_session();
      if (!waiting_logged) {
        logger()->info(
            "⏳ Waiting for an account (http://127.0.0.1:3721 or 'vontari-ro-rirado "
            "login')...");
        waiting_logged = true;
      }
      skip_delay = true;
      co_await pause(settings->credentials_poll);
      continue;
    }
    waiting_logged = false;
    if (!skip_delay) {
      logger()->warn("⚠️ WebSocket connection lost. Reconnecting in 3 seconds...");
      co_await pause(settings->reconnect_pause);
      // The pause may have been cut short by a stop request, and no new connection should begin
      // then.
      if (stop_requested()) break;
    }
    skip_delay = false;
    if (connected_before) {
      metrics->hub_reconnected();
      metrics->set_hub_status(metrics::HubStatus::Reconnecting);
    } else {
      metrics->set_hub_status(metrics::HubStatus::Connecting);
    }
    // Set before the attempt, so after a failed first try the second already counts as a
    // reconnection.
    connected_before = true;

    // Kept outside the try because co_await is not allowed in a catch handler, and the renewal
    // below has to await.
    Status result;
    try {
      result = co_await connect_and_listen();
    } catch (const std::exception& e) {
      // Nothing may stop the loop; treat a throw like any connection failure.
      result = Error(e.what());
    }
    metrics->set_hub_status(metrics::HubStatus::Reconnecting);
    // A connection that ended without an error skips the token renewal, but still waits the
    // reconnect pause next round.
    if (result || stop_requested()) continue;

    logger()->warn("⚠️ WebSocket connection error: {}", result.error().full_text());
    // Works on a copy, so the config is not locked during the request. If renewal fails, the loop
    // simply tries again after the pause.
    AppConfig copy = co_await config->get();
    auto renewed = co_await client.refresh_token(std::move(copy));
    if (renewed) logger()->info("🔄 Renewed the expired session token.");
  }
}

Task<void> BridgeState::send_typing(std::string room_id, std::string user_id,
                                    std::string user_name) {
  std::string frame = hub::typing_frame(room_id, user_id, user_name);
  std::shared_ptr<hub::OutgoingQueue> queue = co_await outgoing_sender->get();
  // With no queue set, the typing notice is silently dropped.
  if (queue) queue->push(std::move(frame));
}

}  // namespace vrr::bridge
