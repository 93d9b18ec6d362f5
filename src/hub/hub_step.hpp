#pragma once
// One hub connection's decisions as a pure step: from what happened (a tick, a message from
// the hub, a frame to send, news of the session token) and what the connection knows, the
// actions to carry out. The connection (hub/connection.cpp) gathers the events and carries
// the actions out; nothing here waits, sends or logs.

#include "http/websocket.hpp"
#include "hub/framing.hpp"
#include "util/error.hpp"
#include "vontari/session_token.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vrr::hub {

using Clock = std::chrono::steady_clock;

// ---- what happens ----

// What the configuration tick's duty found.
struct ConfigCheck {
  bool stopping = false;  // the process is ending
  bool signed_in = true;  // the configuration still holds a token
};
struct ConfigTick {
  ConfigCheck check;
  Clock::time_point at;
};
struct PingTick {};
struct HeartbeatTick {};
// What the socket delivered: a text message, the hub's close frame, the end of the stream or
// an error.
struct Received {
  Result<http::WebSocketMessage> message;
  Clock::time_point at;
};
// A frame another task queued for the hub.
struct Outgoing {
  std::string frame;
};
enum class FrameKind { Queued, Ping };
// A frame the socket did not take.
struct SendFailed {
  FrameKind kind = FrameKind::Queued;
  std::string error;
};
struct TokenChanged {
  vontari::TokenNews news;
};
// Another connection took this one's outgoing queue.
struct Superseded {};

using HubEvent = std::variant<ConfigTick, PingTick, HeartbeatTick, Received, Outgoing, SendFailed,
                              TokenChanged, Superseded>;

// ---- what the connection knows ----

// How a connection ends decides how it is let go.
enum class Ending {
  Leave,   // our choice: the frames queued before go out, then the closing handshake
  Lost,    // the hub closed, dropped or went silent, or a send failed: nothing more to say
  Forced,  // the hub ended this device's connection: closed, presence and queue slot left alone
};

struct HubState {
  // The token the connection was opened with.
  std::string token;
  // No byte from the hub for longer than this: the connection is dead.
  std::chrono::milliseconds dead_after{30000};
  Clock::time_point last_received{};
  bool handshake_seen = false;
  // The session renewed its token: the next ping or heartbeat tick reconnects with it.
  bool token_renewed = false;
  // Set by the step that ends the connection; later events change nothing.
  std::optional<Ending> ending;
};

// ---- what to do ----

enum class LogLevel { Info, Warn, Error };
struct Log {
  LogLevel level = LogLevel::Info;
  std::string text;
};
struct Send {
  std::string frame;
  FrameKind kind = FrameKind::Queued;
};
// An inbox event for the bridge, in the order the hub sent it.
struct Deliver {
  InboxInvocation invocation;
};
// The hub answered the handshake: events flow from now on.
struct MarkConnected {};
struct RunHeartbeat {};
// Reports the device offline.
struct GoOffline {};
// Forgets the client's session (signed out).
struct ClearSession {};
// Pauses the bridge (the hub ended this device's connection).
struct PauseBridge {};
// The connection ends, as the state's `ending` says.
struct End {
  Ending how = Ending::Lost;
};

using HubAction = std::variant<Log, Send, Deliver, MarkConnected, RunHeartbeat, GoOffline,
                               ClearSession, PauseBridge, End>;

// The actions for `event`, in order; updates `state`. Nothing once the state has an ending.
std::vector<HubAction> hub_step(HubEvent event, HubState& state);

// The warning for a frame the socket did not take.
std::string send_failure_text(FrameKind kind, std::string_view error);

}  // namespace vrr::hub
