// One hub connection: the WebSocket, three timers, a reader and the outgoing queue feed one
// channel; the loop turns each signal into an event for hub_step and carries out its actions.

#include "hub/connection.hpp"

#include "http/websocket.hpp"
#include "util/log.hpp"
#include "util/spawn.hpp"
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
#include <vector>

namespace vrr::hub {

namespace asio = boost::asio;

namespace {

constexpr std::string_view kLogModule = "vontari_ro_rirado::signalr";

auto logger() {
  return log::get(kLogModule);
}

constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

enum class Tick { Config, Ping, Heartbeat };
using Incoming = Result<http::WebSocketMessage>;
// What the timers, the reader, the outgoing queue and the token's watch hand the loop.
using Signal = std::variant<Tick, Outgoing, Incoming, TokenChanged>;
using SignalChannel =
    asio::experimental::concurrent_channel<void(boost::system::error_code, Signal)>;

// Room for bursts; producers other than the outgoing queue wait when it is full.
constexpr std::size_t kSignalCapacity = 1024;

// Hands `signal` to the loop; when the channel is full, waits for room on `ex` rather than
// lose it.
void hand_over(const std::shared_ptr<SignalChannel>& signals, const asio::any_io_executor& ex,
               Signal signal) {
  if (signals->try_send(boost::system::error_code{}, signal)) return;
  asio::co_spawn(
      ex,
      [signals, signal = std::move(signal)]() mutable -> Task<void> {
        co_await signals->async_send(boost::system::error_code{}, std::move(signal),
                                     tuple_awaitable);
      },
      asio::detached);
}

Task<void> ticker(std::shared_ptr<asio::steady_timer> timer, std::shared_ptr<SignalChannel> signals,
                  Tick tick, std::chrono::milliseconds period) {
  // Fires at once, then once per period; a late tick is still delivered.
  auto deadline = Clock::now();
  for (;;) {
    timer->expires_at(deadline);
    auto [ec] = co_await timer->async_wait(tuple_awaitable);
    if (ec) co_return;
    auto [sec] =
        co_await signals->async_send(boost::system::error_code{}, Signal(tick), tuple_awaitable);
    if (sec) co_return;
    deadline += period;
  }
}

Task<void> reader(http::WebSocketConnection ws, std::shared_ptr<SignalChannel> signals) {
  for (;;) {
    Incoming msg = co_await ws.receive();
    bool last = !msg.ok() || msg->kind != http::WebSocketMessage::Kind::Text;
    auto [sec] = co_await signals->async_send(boost::system::error_code{}, Signal(std::move(msg)),
                                              tuple_awaitable);
    if (sec || last) co_return;
  }
}

spdlog::level::level_enum spdlog_level(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return spdlog::level::info;
    case LogLevel::Warn:
      return spdlog::level::warn;
    case LogLevel::Error:
      return spdlog::level::err;
  }
  return spdlog::level::info;
}

void write(const Log& line) {
  logger()->log(spdlog_level(line.level), "{}", line.text);
}

class Connection {
 public:
  Connection(HubOptions options, std::string token, vontari::VontariClient client, QueueSlot slot,
             std::shared_ptr<HubDuties> duties, asio::any_io_executor strand)
      : options_(std::move(options)),
        client_(std::move(client)),
        slot_(std::move(slot)),
        duties_(std::move(duties)),
        strand_(strand),
        wide_(strand),
        signals_(std::make_shared<SignalChannel>(strand, kSignalCapacity)) {
    // Timers and the reader stay on the strand; what waits for room in the channel does not.
    if (auto* st = strand.target<asio::strand<asio::any_io_executor>>()) {
      wide_ = st->get_inner_executor();
    }
    state_.token = std::move(token);
    state_.dead_after = options_.timings.dead_after;
    // Watched before the socket opens: a renewal while it opens still counts.
    token_watch_ =
        client_.watch_token([signals = signals_, wide = wide_](const vontari::TokenNews& news) {
          hand_over(signals, wide, TokenChanged{news});
        });
  }

  Task<Status> run() {
    if (Status opened = co_await open(); !opened) co_return opened;
    while (!state_.ending) {
      std::optional<HubEvent> event = co_await next_event();
      if (!event) {
        // The channel fails only once it is closed or cancelled.
        state_.ending = Ending::Lost;
        break;
      }
      std::vector<HubAction> actions = hub_step(std::move(*event), state_);
      co_await carry_out(actions);
    }
    co_await let_go(*state_.ending);
    co_return Status{};
  }

 private:
  // Connects, installs the outgoing queue, handshakes and starts the timers and the reader.
  Task<Status> open() {
    // The hub address carries the token in its query; only the base is logged.
    logger()->info("Connecting to SignalR hub: {}/inboxhub", hub_base_url(options_.api_url));
    const std::string address = hub_url(options_.api_url, state_.token);
    // The token rides in the address: never over plain ws:// to another machine.
    if (auto st = vontari::check_credential_transport(address); !st) {
      co_return std::move(st).error().context("Failed to connect to SignalR WebSocket hub");
    }
    http::WebSocketOptions ws_options;
    ws_options.connect_limit = options_.timings.connect_limit;
    ws_options.extra_ca_file = options_.timings.extra_ca_file;
    ws_options.send_limit = options_.timings.send_limit;
    ws_options.idle_limit = options_.timings.idle_limit;
    ws_options.close_limit = options_.timings.close_limit;
    auto connected =
        co_await with_timeout(http::WebSocketConnection::connect(address, ws_options),
                              options_.timings.connect_limit + std::chrono::seconds(1));
    if (!connected || (!connected->ok() && connected->error().root_kind() == ErrorKind::TimedOut)) {
      co_return Error("SignalR WebSocket connection timed out", ErrorKind::TimedOut);
    }
    if (!connected->ok()) {
      co_return std::move(*connected).error().context("Failed to connect to SignalR WebSocket hub");
    }
    ws_.emplace(std::move(**connected));

    logger()->info("WebSocket connection established. Sending handshake...");
    (void)co_await client_.set_online_status(true);

    // A fresh outgoing queue replaces (and closes) the previous one.
    queue_ = std::make_shared<OutgoingQueue>([signals = signals_, wide = wide_](std::string frame) {
      hand_over(signals, wide, Outgoing{std::move(frame)});
    });
    {
      auto slot = co_await slot_->lock();
      if (*slot) (*slot)->close();
      *slot = queue_;
    }
    for (int i = 0; i < 3; ++i) timers_.push_back(std::make_shared<asio::steady_timer>(strand_));

    if (auto sent = co_await ws_->send_text(handshake_frame()); !sent) {
      co_await release(/*forget_queue=*/true);
      co_return sent;
    }
    duties_->opened();

    spawn_logged(strand_,
                 ticker(timers_[0], signals_, Tick::Config, options_.timings.config_period),
                 "config timer", kLogModule);
    spawn_logged(strand_, ticker(timers_[1], signals_, Tick::Ping, options_.timings.ping_period),
                 "ping timer", kLogModule);
    spawn_logged(strand_,
                 ticker(timers_[2], signals_, Tick::Heartbeat, options_.timings.heartbeat_period),
                 "heartbeat timer", kLogModule);
    spawn_logged(strand_, reader(*ws_, signals_), "hub reader", kLogModule);
    state_.last_received = Clock::now();
    co_return Status{};
  }

  // The next signal as hub_step's event, with what its tick's duty found; nothing when the
  // channel failed.
  Task<std::optional<HubEvent>> next_event() {
    auto [ec, signal] = co_await signals_->async_receive(tuple_awaitable);
    if (ec) co_return std::nullopt;
    if (!queue_->is_open()) co_return HubEvent(Superseded{});
    if (auto* tick = std::get_if<Tick>(&signal)) {
      if (*tick == Tick::Ping) co_return HubEvent(PingTick{});
      if (*tick == Tick::Heartbeat) co_return HubEvent(HeartbeatTick{});
      ConfigCheck check = co_await duties_->config_tick();
      co_return HubEvent(ConfigTick{check, Clock::now()});
    }
    if (auto* out = std::get_if<Outgoing>(&signal)) co_return HubEvent(std::move(*out));
    if (auto* changed = std::get_if<TokenChanged>(&signal)) co_return HubEvent(std::move(*changed));
    co_return HubEvent(Received{std::move(std::get<Incoming>(signal)), Clock::now()});
  }

  Task<void> carry_out(std::vector<HubAction>& actions) {
    for (HubAction& action : actions) {
      if (auto* line = std::get_if<Log>(&action)) {
        write(*line);
      } else if (auto* send = std::get_if<Send>(&action)) {
        Status sent = co_await ws_->send_text(std::move(send->frame));
        if (!sent) {
          std::vector<HubAction> after =
              hub_step(SendFailed{send->kind, sent.error().full_text()}, state_);
          co_await carry_out(after);
        }
      } else if (auto* deliver = std::get_if<Deliver>(&action)) {
        duties_->deliver(std::move(deliver->invocation));
      } else if (std::holds_alternative<MarkConnected>(action)) {
        duties_->delivering(true);
      } else if (std::holds_alternative<RunHeartbeat>(action)) {
        duties_->heartbeat();
      } else if (std::holds_alternative<GoOffline>(action)) {
        (void)co_await client_.set_online_status(false);
      } else if (std::holds_alternative<ClearSession>(action)) {
        client_.clear_session();
      } else if (std::holds_alternative<PauseBridge>(action)) {
        co_await duties_->forced_off();
      }
      // End: the step has put the ending in the state; the loop stops after these actions.
    }
  }

  // How the connection ended decides how it is let go.
  Task<void> let_go(Ending how) {
    // Whatever is still said to the hub on the way out, it no longer delivers events.
    duties_->delivering(false);
    if (how != Ending::Lost) co_await leave();
    // The forced disconnect leaves presence and the (now closed) queue slot as they are.
    const bool forced = how == Ending::Forced;
    co_await release(/*forget_queue=*/!forced);
    if (!forced) (void)co_await client_.set_online_status(false);
  }

  // Leaving by our own choice: the frames handed to the queue before it closed go out first,
  // then the closing handshake, so the hub reads all of them and a normal closure instead of
  // a dropped connection. Frames may have been queued while the loop was busy with a tick.
  Task<void> leave() {
    queue_->close();
    // The queue delivers under its own lock, so every frame it took is in the channel now;
    // what else is there (ticks, incoming text) no longer matters. The channel's capacity
    // bounds the frames that can be waiting.
    for (std::size_t i = 0; i < kSignalCapacity; ++i) {
      std::optional<std::string> frame;
      bool got = signals_->try_receive([&](boost::system::error_code, Signal signal) {
        if (auto* out = std::get_if<Outgoing>(&signal)) frame = std::move(out->frame);
      });
      if (!got) break;
      if (!frame) continue;
      if (auto sent = co_await ws_->send_text(std::move(*frame)); !sent) {
        logger()->warn("{}", send_failure_text(FrameKind::Queued, sent.error().full_text()));
        co_return;
      }
    }
    // A hub that does not answer the close frame in time is given up on.
    Task<Status> closing = ws_->close();
    auto closed = co_await with_timeout(std::move(closing), options_.timings.close_limit);
    (void)closed;
  }

  // Releases the socket, the timers, the channel and the queue (and its place in the slot).
  Task<void> release(bool forget_queue) {
    token_watch_.reset();
    for (auto& t : timers_) t->cancel();
    signals_->close();
    signals_->cancel();
    ws_->abort();
    if (forget_queue) {
      auto slot = co_await slot_->lock();
      if (*slot == queue_) *slot = nullptr;
    }
    queue_->close();
  }

  HubOptions options_;
  vontari::VontariClient client_;
  QueueSlot slot_;
  std::shared_ptr<HubDuties> duties_;
  asio::any_io_executor strand_;
  asio::any_io_executor wide_;
  std::shared_ptr<SignalChannel> signals_;
  vontari::TokenWatch token_watch_;
  std::optional<http::WebSocketConnection> ws_;
  std::shared_ptr<OutgoingQueue> queue_;
  std::vector<std::shared_ptr<asio::steady_timer>> timers_;
  HubState state_;
};

Task<Status> serve(HubOptions options, std::string token, vontari::VontariClient client,
                   QueueSlot slot, std::shared_ptr<HubDuties> duties) {
  asio::any_io_executor strand = co_await asio::this_coro::executor;
  Connection connection(std::move(options), std::move(token), std::move(client), std::move(slot),
                        std::move(duties), strand);
  co_return co_await connection.run();
}

}  // namespace

Task<Status> run_connection(HubOptions options, std::string token, vontari::VontariClient client,
                            QueueSlot slot, std::shared_ptr<HubDuties> duties) {
  // Everything that touches the socket runs on one strand.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  Task<Status> serving = serve(std::move(options), std::move(token), std::move(client),
                               std::move(slot), std::move(duties));
  co_return co_await asio::co_spawn(strand, std::move(serving), asio::use_awaitable);
}

}  // namespace vrr::hub
