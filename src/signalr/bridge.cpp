#include "signalr/bridge.hpp"

#include "mcp/configure.hpp"
#include "signalr/framing.hpp"
#include "util/log.hpp"
#include "util/timeout.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include <exception>

namespace vrr::signalr {

namespace {
auto logger() {
  return log::get("vontari_ro_rirado::signalr");
}
}  // namespace

SignalRBridge::SignalRBridge(SharedConfig config_, vontari::VontariClient client_)
    : config(std::move(config_)),
      client(std::move(client_)),
      recent_replies(std::make_shared<AsyncShared<RecentReplies>>()),
      processed_comments(std::make_shared<AsyncShared<ProcessedCommentCache>>()),
      outgoing_sender(std::make_shared<AsyncShared<std::shared_ptr<OutgoingQueue>>>()),
      recent_event_hashes(
          std::make_shared<AsyncShared<std::map<std::uint64_t, Clock::time_point>>>()),
      history(std::make_shared<AsyncShared<ConversationHistory>>()),
      cancel_senders(
          std::make_shared<AsyncShared<std::map<std::string, std::shared_ptr<CancelSignal>>>>()),
      last_summary_day(std::make_shared<AsyncShared<std::optional<std::uint64_t>>>()),
      refusals(std::make_shared<AsyncShared<RefusalMemory>>()),
      execution_slots(std::make_shared<Semaphore>(3)),
      known_credentials_mtime(
          std::make_shared<AsyncShared<std::optional<std::filesystem::file_time_type>>>(
              AppConfig::credentials_mtime())),
      settings(std::make_shared<const BridgeSettings>()),
      stop_signal(std::make_shared<CancelSignal>()),
      stopped_signal(std::make_shared<CancelSignal>()),
      mcp_resync(&mcp::configure_all_mcp),
      metrics(std::make_shared<metrics::BridgeMetrics>()) {}

SignalRBridge SignalRBridge::with_event_sender(TaskEventSender sender) const {
  auto copy = *this;
  copy.event_sender = std::move(sender);
  return copy;
}

SignalRBridge SignalRBridge::with_running_flag(RunningFlag flag) const {
  auto copy = *this;
  copy.running_flag = std::move(flag);
  return copy;
}

// Installs a new settings object instead of editing the shared one, so the bridge copied from
// keeps its own periods.
SignalRBridge SignalRBridge::with_settings(BridgeSettings s) const {
  auto copy = *this;
  copy.settings = std::make_shared<const BridgeSettings>(std::move(s));
  return copy;
}

SignalRBridge SignalRBridge::with_invocation_observer(InvocationObserver observer) const {
  auto copy = *this;
  copy.invocation_observer = std::move(observer);
  return copy;
}

SignalRBridge SignalRBridge::with_mcp_resync(McpResync resync) const {
  auto copy = *this;
  copy.mcp_resync = std::move(resync);
  return copy;
}

SignalRBridge SignalRBridge::with_journal(std::shared_ptr<journal::JournalWriter> j) const {
  auto copy = *this;
  copy.journal = std::move(j);
  return copy;
}

SignalRBridge SignalRBridge::with_metrics(std::shared_ptr<metrics::BridgeMetrics> m) const {
  auto copy = *this;
  if (m) copy.metrics = std::move(m);
  return copy;
}

// Both values are replaced together: passing nullopt for one clears an earlier pin.
SignalRBridge SignalRBridge::with_pinned_engine(std::optional<std::string> provider,
                                                std::optional<std::string> model) const {
  auto copy = *this;
  copy.pinned_provider = std::move(provider);
  copy.pinned_model = std::move(model);
  return copy;
}

// The request is signalled before the wait begins. If run() was never started, nothing sets the
// stopped signal, so this waits out the limit and returns false.
Task<bool> SignalRBridge::stop(std::chrono::milliseconds limit) {
  stop_signal->cancel();
  // The signal is a parameter, not a capture, so the coroutine's own frame keeps it alive.
  auto done = [](std::shared_ptr<CancelSignal> stopped) -> Task<void> { co_await stopped->wait(); };
  Task<void> wait = done(stopped_signal);
  co_return co_await with_timeout(std::move(wait), limit);
}

Task<void> SignalRBridge::run() {
  // However the loop ends, stop() learns of it.
  struct Stopped {
    std::shared_ptr<CancelSignal> signal;
    std::shared_ptr<metrics::BridgeMetrics> metrics;
    ~Stopped() {
      metrics->set_hub_status(metrics::HubStatus::Stopped);
      signal->cancel();
    }
  } stopped{stopped_signal, metrics};
  // A pause that ends early when the bridge is asked to stop.
  auto pause = [this](std::chrono::milliseconds d) {
    return sleep_unless_cancelled(d, stop_signal);
  };
  bool skip_delay = true;
  bool waiting_logged = false;
  bool connected_before = false;
  while (!stop_requested()) {
    co_await sync_config_from_disk_if_changed();
    co_await prune_downloads_if_due();
    bool has_credentials = false;
    {
      auto cfg = co_await config->lock();
      has_credentials = cfg->token.has_value() || (cfg->api_key && cfg->api_secret);
    }
    if (!has_credentials) {
      metrics->set_hub_status(metrics::HubStatus::SignedOut);
      client.clear_session();
      if (!waiting_logged) {
        logger()->info(
            "⏳ Hesap bağlantısı bekleniyor (http://127.0.0.1:3721 veya 'vontari-ro-rirado "
            "login')...");
        waiting_logged = true;
      }
      skip_delay = true;
      co_await pause(settings->credentials_poll);
      continue;
    }
    waiting_logged = false;
    if (!skip_delay) {
      logger()->warn(
          "⚠️ WebSocket bağlantısı kesildi. 3 saniye içinde yeniden bağlanılıyor...");
      co_await pause(settings->reconnect_pause);
      if (stop_requested()) break;
    }
    skip_delay = false;
    if (connected_before) {
      metrics->hub_reconnected();
      metrics->set_hub_status(metrics::HubStatus::Reconnecting);
    } else {
      metrics->set_hub_status(metrics::HubStatus::Connecting);
    }
    connected_before = true;

    Status result;
    try {
      result = co_await connect_and_listen();
    } catch (const std::exception& e) {
      // Nothing may stop the loop; treat a throw like any connection failure.
      result = Error(e.what());
    }
    metrics->set_hub_status(metrics::HubStatus::Reconnecting);
    if (result || stop_requested()) continue;

    logger()->warn("⚠️ WebSocket bağlantı hatası: {}", result.error().full_text());
    AppConfig copy = co_await config->get();
    auto renewed = co_await client.refresh_token(std::move(copy));
    if (renewed) {
      {
        auto cfg = co_await config->lock();
        cfg->token = *renewed;
      }
      logger()->info("🔄 Süresi dolan oturum tokenı otomatik yenilendi.");
    }
  }
}

Task<void> SignalRBridge::send_typing(std::string room_id, std::string user_id,
                                      std::string user_name) {
  std::string frame = typing_frame(room_id, user_id, user_name);
  // Holding the pointer keeps the queue alive even if another connection replaces it; a closed
  // queue drops the frame.
  std::shared_ptr<OutgoingQueue> queue = co_await outgoing_sender->get();
  if (queue) queue->push(std::move(frame));
}

namespace {

// One event in a task of its own: a failure is logged and ends only this event.
Task<void> process_detached(SignalRBridge bridge, vontari::SignalRInboxEvent event,
                            std::optional<std::string> extra_text, RoomTurns::Ticket turn) {
  try {
    Status done =
        co_await bridge.process_event(std::move(event), std::move(extra_text), std::move(turn));
    if (!done) logger()->error("❌ Error processing event: {}", done.error().full_text());
  } catch (const std::exception& e) {
    logger()->error("❌ Error processing event: {}", e.what());
  }
}

}  // namespace

Task<void> SignalRBridge::handle_invocation(vontari::SignalRInboxEvent event,
                                            std::optional<std::string> extra_text) {
  if (invocation_observer) invocation_observer(event, extra_text);
  // The place is taken here, in the order the hub delivered the events.
  RoomTurns::Ticket turn;
  if (event.dynamic_id) turn = room_turns.take(*event.dynamic_id);
  auto ex = co_await boost::asio::this_coro::executor;
  boost::asio::co_spawn(
      ex, process_detached(*this, std::move(event), std::move(extra_text), std::move(turn)),
      boost::asio::detached);
}

}  // namespace vrr::signalr
