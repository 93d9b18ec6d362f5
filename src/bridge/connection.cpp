// One hub connection: connect, handshake, then serve the outgoing queue, the incoming frames
// and the three timers until something ends it.

#include "bridge/bridge.hpp"
#include "bridge/bridge_state.hpp"
#include "http/websocket.hpp"
#include "hub/framing.hpp"
#include "util/log.hpp"
#include "util/timeout.hpp"
#include "vontari/client_transport.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <exception>
#include <variant>

namespace vrr::bridge {

namespace asio = boost::asio;
using namespace hub;

namespace {

auto logger() {
  return log::get("vontari_ro_rirado::signalr");
}

constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

enum class Tick { Config, Ping, Heartbeat };
struct Outgoing {
  std::string frame;
};
using Incoming = Result<http::WebSocketMessage>;
using LoopEvent = std::variant<Tick, Outgoing, Incoming>;

using EventChannel =
    asio::experimental::concurrent_channel<void(boost::system::error_code, LoopEvent)>;

// Room for bursts; producers other than the outgoing queue wait when it is full.
constexpr std::size_t kEventCapacity = 1024;

Task<void> ticker(std::shared_ptr<asio::steady_timer> timer, std::shared_ptr<EventChannel> events,
                  Tick tick, std::chrono::milliseconds period) {
  // Fires at once, then once per period; a late tick is still delivered.
  auto deadline = Clock::now();
  for (;;) {
    timer->expires_at(deadline);
    auto [ec] = co_await timer->async_wait(tuple_awaitable);
    if (ec) co_return;
    auto [sec] =
        co_await events->async_send(boost::system::error_code{}, LoopEvent(tick), tuple_awaitable);
    if (sec) co_return;
    deadline += period;
  }
}

Task<void> reader(http::WebSocketConnection ws, std::shared_ptr<EventChannel> events) {
  for (;;) {
    Incoming msg = co_await ws.receive();
    bool last = !msg.ok() || msg->kind != http::WebSocketMessage::Kind::Text;
    auto [sec] = co_await events->async_send(boost::system::error_code{}, LoopEvent(std::move(msg)),
                                             tuple_awaitable);
    if (sec || last) co_return;
  }
}

void spawn_guarded(asio::any_io_executor ex, Task<void> task, std::string what) {
  asio::co_spawn(ex, std::move(task), [what = std::move(what)](std::exception_ptr e) {
    if (!e) return;
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      logger()->error("{}: {}", what, ex.what());
    } catch (...) {
    }
  });
}

}  // namespace

Task<Status> BridgeState::connect_and_listen() {
  // Everything that touches the socket runs on one strand.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  co_return co_await asio::co_spawn(strand, listen_on_strand(), asio::use_awaitable);
}

Task<Status> BridgeState::listen_on_strand() {
  const BridgeSettings& s = *settings;
  auto strand = co_await asio::this_coro::executor;
  // Event tasks and heartbeats run on the runtime at large, not on this connection's strand.
  asio::any_io_executor wide = strand;
  if (auto* st = strand.target<asio::strand<asio::any_io_executor>>()) {
    wide = st->get_inner_executor();
  }

  // 1-2: token and identity.
  AppConfig cfg = co_await config->get();
  auto token = co_await client.ensure_valid_token(cfg);
  if (!token) {
    co_return std::move(token).error().context(
        "Client is not authenticated. Please run 'vontari-ro-rirado login' first.");
  }
  auto identity = client.identity_snapshot();
  {
    auto c = co_await config->lock();
    c->token = *token;
    if (identity.user_id) c->user_id = identity.user_id;
    if (identity.user_name) c->user_name = identity.user_name;
    if (identity.user_nickname) c->user_nickname = identity.user_nickname;
    cfg = *c;
  }

  // 3-4: the hub address carries the token in its query; only the base is logged.
  logger()->info("Connecting to SignalR hub: {}/inboxhub", hub_base_url(cfg.api_url));
  const std::string address = hub_url(cfg.api_url, *token);
  // The token rides in the address: never over plain ws:// to another machine.
  if (auto st = vontari::check_credential_transport(address); !st) {
    co_return std::move(st).error().context("Failed to connect to SignalR WebSocket hub");
  }
  http::WebSocketOptions ws_options;
  ws_options.connect_limit = s.connect_limit;
  ws_options.extra_ca_file = s.extra_ca_file;
  ws_options.send_limit = s.send_limit;
  ws_options.idle_limit = s.idle_limit;
  ws_options.close_limit = s.close_limit;
  auto connected = co_await with_timeout(http::WebSocketConnection::connect(address, ws_options),
                                         s.connect_limit + std::chrono::seconds(1));
  if (!connected || (!connected->ok() && connected->error().root_kind() == ErrorKind::TimedOut)) {
    co_return Error("SignalR WebSocket connection timed out", ErrorKind::TimedOut);
  }
  if (!connected->ok()) {
    co_return std::move(*connected).error().context("Failed to connect to SignalR WebSocket hub");
  }
  http::WebSocketConnection ws = std::move(**connected);

  // 5.
  logger()->info("WebSocket connection established. Sending handshake...");
  (void)co_await client.set_online_status(true);

  // 6: a fresh outgoing queue replaces (and closes) the previous one.
  auto events = std::make_shared<EventChannel>(strand, kEventCapacity);
  auto queue = std::make_shared<OutgoingQueue>([events, wide](std::string frame) {
    if (events->try_send(boost::system::error_code{}, LoopEvent(Outgoing{frame}))) return;
    // Full: wait for room rather than lose the frame.
    asio::co_spawn(
        wide,
        [events, frame = std::move(frame)]() mutable -> Task<void> {
          co_await events->async_send(boost::system::error_code{},
                                      LoopEvent(Outgoing{std::move(frame)}), tuple_awaitable);
        },
        asio::detached);
  });
  {
    auto slot = co_await outgoing_sender->lock();
    if (*slot) (*slot)->close();
    *slot = queue;
  }

  auto timers = std::vector<std::shared_ptr<asio::steady_timer>>{
      std::make_shared<asio::steady_timer>(strand), std::make_shared<asio::steady_timer>(strand),
      std::make_shared<asio::steady_timer>(strand)};
  // Releases the socket, the timers and the queue whichever way the connection ends.
  auto release = [&]() -> Task<void> {
    for (auto& t : timers) t->cancel();
    events->close();
    events->cancel();
    ws.abort();
    auto slot = co_await outgoing_sender->lock();
    if (*slot == queue) *slot = nullptr;
    queue->close();
  };

  // 7.
  if (auto sent = co_await ws.send_text(handshake_frame()); !sent) {
    co_await release();
    co_return sent;
  }

  // What a restart left unanswered is taken up once, when the bridge can first post.
  if (journal && !recovery_started.exchange(true)) {
    spawn_guarded(wide, holding(shared_from_this(), recover_unfinished()), "recovery");
  }

  // 8.
  spawn_guarded(strand, ticker(timers[0], events, Tick::Config, s.config_period), "config timer");
  spawn_guarded(strand, ticker(timers[1], events, Tick::Ping, s.ping_period), "ping timer");
  spawn_guarded(strand, ticker(timers[2], events, Tick::Heartbeat, s.heartbeat_period),
                "heartbeat timer");
  spawn_guarded(strand, reader(ws, events), "hub reader");
  auto token_refreshed = std::make_shared<std::atomic<bool>>(false);
  auto heartbeat_in_flight = std::make_shared<std::atomic<bool>>(false);
  bool handshake_seen = false;
  auto last_received = Clock::now();

  // Leaving by our own choice: the frames handed to the queue before it closed go out first,
  // then the closing handshake, so the hub reads all of them and a normal closure instead of
  // a dropped connection. Frames may have been queued while the loop was busy with a tick.
  auto leave = [&]() -> Task<void> {
    queue->close();
    // The queue delivers under its own lock, so every frame it took is in the channel now;
    // what else is there (ticks, incoming text) no longer matters. The channel's capacity
    // bounds the frames that can be waiting.
    for (std::size_t i = 0; i < kEventCapacity; ++i) {
      std::optional<std::string> frame;
      bool got = events->try_receive([&](boost::system::error_code, LoopEvent event) {
        if (auto* out = std::get_if<Outgoing>(&event)) frame = std::move(out->frame);
      });
      if (!got) break;
      if (!frame) continue;
      if (auto sent = co_await ws.send_text(std::move(*frame)); !sent) {
        logger()->warn("Failed to send outgoing SignalR message: {}", sent.error().full_text());
        co_return;
      }
    }
    // A hub that does not answer the close frame in time is given up on.
    Task<Status> closing = ws.close();
    auto closed = co_await with_timeout(std::move(closing), s.close_limit);
    (void)closed;
  };

  // 9. How the loop ended decides how the connection is let go.
  enum class Ending {
    Leave,   // our choice: last frames and the closing handshake
    Lost,    // the hub closed, dropped or went silent, or a send failed: nothing more to say
    Forced,  // the hub ended this device's connection: close, and skip the common exit
  };
  std::optional<Ending> ending;
  while (!ending) {
    auto [ec, event] = co_await events->async_receive(tuple_awaitable);
    if (ec) {
      ending = Ending::Lost;
      break;
    }
    if (!queue->is_open()) {
      // Another connection took the queue's place.
      ending = Ending::Leave;
      break;
    }
    if (auto* out = std::get_if<Outgoing>(&event)) {
      if (auto sent = co_await ws.send_text(std::move(out->frame)); !sent) {
        logger()->warn("Failed to send outgoing SignalR message: {}", sent.error().full_text());
        ending = Ending::Lost;
      }
      continue;
    }
    if (auto* tick = std::get_if<Tick>(&event)) {
      switch (*tick) {
        case Tick::Heartbeat: {
          if (token_refreshed->load()) {
            logger()->info("🔄 Session token renewed; reconnecting SignalR with the new token...");
            ending = Ending::Leave;
            break;
          }
          if (!heartbeat_in_flight->exchange(true)) {
            spawn_guarded(
                wide, holding(shared_from_this(), heartbeat(token_refreshed, heartbeat_in_flight)),
                "heartbeat");
          }
          // A connection can last for days: the downloads folder is tidied on the way.
          spawn_guarded(wide, prune_downloads_if_due(), "downloads cleanup");
          break;
        }
        case Tick::Config: {
          if (stop_requested()) {
            // The process is ending: leave the service cleanly before the runtime goes.
            logger()->info("Bridge stopping: going offline and closing the hub connection.");
            (void)co_await client.set_online_status(false);
            ending = Ending::Leave;
            break;
          }
          co_await sync_config_from_disk_if_changed();
          std::optional<std::string> current = (co_await config->get()).token;
          if (!current) {
            logger()->info("🔒 Signed out; closing the SignalR connection...");
            (void)co_await client.set_online_status(false);
            client.clear_session();
            ending = Ending::Leave;
            break;
          }
          if (current != client.get_token()) {
            logger()->info("Credentials changed, reconnecting SignalR...");
            ending = Ending::Leave;
            break;
          }
          if (Clock::now() - last_received > s.dead_after) {
            // A half-open connection (sleep, network change) delivers nothing and reports no
            // error; without this it would lose every message until the next restart.
            logger()->warn("⚠️ No data from the hub for {} s; reconnecting...",
                           std::chrono::duration_cast<std::chrono::seconds>(s.dead_after).count());
            ending = Ending::Lost;
          }
          break;
        }
        case Tick::Ping: {
          if (token_refreshed->load()) {
            logger()->info("🔄 Session token renewed; reconnecting SignalR with the new token...");
            ending = Ending::Leave;
            break;
          }
          std::optional<std::string> current = (co_await config->get()).token;
          if (current != client.get_token()) {
            logger()->info("Credentials changed in Web UI, reconnecting SignalR...");
            ending = Ending::Leave;
            break;
          }
          if (auto sent = co_await ws.send_text(ping_frame()); !sent) {
            logger()->warn("Failed to send SignalR ping: {}", sent.error().full_text());
            ending = Ending::Lost;
          }
          break;
        }
      }
      continue;
    }

    auto& incoming = std::get<Incoming>(event);
    if (!incoming) {
      logger()->error("WebSocket stream error: {}", incoming.error().full_text());
      ending = Ending::Lost;
      break;
    }
    if (incoming->kind == http::WebSocketMessage::Kind::Close) {
      logger()->warn("WebSocket connection closed by server: {}",
                     log::debug_opt(incoming->close_frame));
      ending = Ending::Lost;
      break;
    }
    if (incoming->kind == http::WebSocketMessage::Kind::End) {
      logger()->warn("WebSocket stream ended.");
      ending = Ending::Lost;
      break;
    }
    last_received = Clock::now();
    for (std::string_view record : split_records(incoming->text)) {
      if (!handshake_seen && is_handshake_answer(record)) {
        logger()->info("Handshake confirmed! Ready to receive real-time events.");
        handshake_seen = true;
        metrics->set_hub_status(metrics::HubStatus::Connected);
        continue;
      }
      auto msg = decode_message(record);
      if (!msg || msg->type != kInvocationType) continue;
      std::string target = msg->target.value_or("");
      if (target == "ForceDisconnect") {
        logger()->warn(
            "🔒 The server ended this device's AI Assistant connection (the device binding was "
            "reset or "
            "the key was revoked).");
        if (running_flag) co_await (*running_flag)->set(false);
        ending = Ending::Forced;
        break;
      }
      logger()->info("Received invocation target: {}", target);
      if (!is_inbox_target(target) || !msg->arguments) continue;
      auto invocation = extract_inbox_event(*msg->arguments);
      if (!invocation) continue;
      std::shared_ptr<BridgeState> self = shared_from_this();
      spawn_guarded(
          wide,
          [](std::shared_ptr<BridgeState> b, InboxInvocation inv) -> Task<void> {
            try {
              co_await b->handle_invocation(std::move(inv.event), std::move(inv.extra_text));
            } catch (const std::exception& e) {
              logger()->error("❌ Error processing event: {}", e.what());
            }
          }(std::move(self), std::move(*invocation)),
          "event");
    }
  }

  // Whatever is still said to the hub on the way out, it no longer delivers events.
  metrics->set_hub_status(metrics::HubStatus::Reconnecting);
  if (*ending != Ending::Lost) co_await leave();
  // 10. The forced disconnect leaves presence and the (now closed) queue slot as they are.
  if (*ending == Ending::Forced) {
    for (auto& t : timers) t->cancel();
    events->close();
    events->cancel();
    ws.abort();
    queue->close();
    co_return Status{};
  }
  co_await release();
  (void)co_await client.set_online_status(false);
  co_return Status{};
}

}  // namespace vrr::bridge
