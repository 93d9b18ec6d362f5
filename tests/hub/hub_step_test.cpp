#include "hub/hub_step.hpp"

#include <gtest/gtest.h>

#include <ostream>

namespace vrr::hub {
namespace {

using namespace std::chrono_literals;
using http::WebSocketMessage;
using vontari::TokenChange;

const std::string RS(1, kRecordSeparator);
const Clock::time_point t0 = Clock::time_point{} + 1000s;

// An action as a line of text, so that a case lists what it expects in order.
std::string describe(const HubAction& action) {
  if (auto* log = std::get_if<Log>(&action)) {
    const char* level = log->level == LogLevel::Info   ? "info"
                        : log->level == LogLevel::Warn ? "warn"
                                                       : "error";
    return std::string(level) + " " + log->text;
  }
  if (auto* send = std::get_if<Send>(&action)) {
    return (send->kind == FrameKind::Ping ? "ping " : "send ") + send->frame;
  }
  if (auto* deliver = std::get_if<Deliver>(&action)) {
    const InboxInvocation& inv = deliver->invocation;
    return "deliver " + inv.event.dynamic_id.value_or("-") + " " + inv.extra_text.value_or("-");
  }
  if (std::holds_alternative<MarkConnected>(action)) return "connected";
  if (std::holds_alternative<RunHeartbeat>(action)) return "heartbeat";
  if (std::holds_alternative<GoOffline>(action)) return "offline";
  if (std::holds_alternative<ClearSession>(action)) return "clear session";
  if (std::holds_alternative<PauseBridge>(action)) return "pause";
  switch (std::get<End>(action).how) {
    case Ending::Leave:
      return "end leave";
    case Ending::Lost:
      return "end lost";
    case Ending::Forced:
      return "end forced";
  }
  return "?";
}

HubEvent text(std::string t, Clock::time_point at = t0) {
  return Received{WebSocketMessage{WebSocketMessage::Kind::Text, std::move(t), std::nullopt}, at};
}
HubEvent config(Clock::time_point at, bool signed_in = true, bool stopping = false) {
  return ConfigTick{ConfigCheck{.stopping = stopping, .signed_in = signed_in}, at};
}
HubEvent news(TokenChange change, std::string token) {
  return TokenChanged{vontari::TokenNews{change, std::move(token)}};
}
std::string invocation(const std::string& target, const std::string& arguments) {
  return R"({"type":1,"target":")" + target + R"(","arguments":)" + arguments + "}";
}

struct Case {
  const char* name;
  bool handshake_seen;
  std::vector<HubEvent> events;
  std::vector<std::string> actions;
  std::optional<Ending> ending;
};
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

// The connection was opened with "t-open" at t0 - 10 s; it allows 30 s of silence.
HubState opened(bool handshake_seen) {
  HubState s;
  s.token = "t-open";
  s.dead_after = 30s;
  s.last_received = t0 - 10s;
  s.handshake_seen = handshake_seen;
  return s;
}

const std::string kSignedOut = "info 🔒 Signed out; closing the SignalR connection...";
const std::string kRenewed =
    "info 🔄 Session token renewed; reconnecting SignalR with the new token...";

std::vector<Case> cases() {
  const std::string inbox =
      invocation("ReceiveInboxEvent", R"(["someone",{"dynamicId":"r1","text":"hi"}])");
  return {
      // ---- ticks ----
      {"config_tick_signed_in_and_fresh", true, {config(t0)}, {}, {}},
      {"config_tick_while_stopping",
       true,
       {config(t0, /*signed_in=*/false, /*stopping=*/true)},
       {"info Bridge stopping: going offline and closing the hub connection.", "offline",
        "end leave"},
       Ending::Leave},
      {"config_tick_signed_out",
       true,
       {config(t0, /*signed_in=*/false)},
       {kSignedOut, "offline", "clear session", "end leave"},
       Ending::Leave},
      {"config_tick_silent_for_exactly_the_limit", true, {config(t0 + 20s)}, {}, {}},
      {"config_tick_silent_past_the_limit",
       true,
       {config(t0 + 20s + 1ms)},
       {"warn ⚠️ No data from the hub for 30 s; reconnecting...", "end lost"},
       Ending::Lost},
      {"text_restarts_the_silence", true, {text("{}", t0 + 15s), config(t0 + 40s)}, {}, {}},
      {"ping_tick", true, {PingTick{}}, {"ping " + ping_frame()}, {}},
      {"heartbeat_tick", true, {HeartbeatTick{}}, {"heartbeat"}, {}},

      // ---- the session token ----
      {"renewal_waits_for_the_ping_tick",
       true,
       {news(TokenChange::Renewed, "t-new"), config(t0), PingTick{}},
       {kRenewed, "end leave"},
       Ending::Leave},
      {"renewal_waits_for_the_heartbeat_tick",
       true,
       {news(TokenChange::Renewed, "t-new"), HeartbeatTick{}},
       {kRenewed, "end leave"},
       Ending::Leave},
      {"renewal_to_the_connections_own_token",
       true,
       {news(TokenChange::Renewed, "t-open"), PingTick{}},
       {"ping " + ping_frame()},
       {}},
      {"replacement_leaves_at_once",
       true,
       {news(TokenChange::Replaced, "t-other")},
       {"info Credentials changed, reconnecting SignalR...", "end leave"},
       Ending::Leave},
      {"replacement_by_the_connections_own_token",
       true,
       {news(TokenChange::Replaced, "t-open")},
       {},
       {}},

      // ---- frames out ----
      {"queued_frame", true, {Outgoing{"frame-1"}}, {"send frame-1"}, {}},
      {"queued_frame_not_taken",
       true,
       {SendFailed{FrameKind::Queued, "broken pipe"}},
       {"warn Failed to send outgoing SignalR message: broken pipe", "end lost"},
       Ending::Lost},
      {"ping_not_taken",
       true,
       {SendFailed{FrameKind::Ping, "broken pipe"}},
       {"warn Failed to send SignalR ping: broken pipe", "end lost"},
       Ending::Lost},
      {"queue_taken_by_another_connection", true, {Superseded{}}, {"end leave"}, Ending::Leave},

      // ---- the hub's messages ----
      {"close_frame",
       true,
       {Received{WebSocketMessage{WebSocketMessage::Kind::Close, "", "code 1001"}, t0}},
       {"warn WebSocket connection closed by server: Some(\"code 1001\")", "end lost"},
       Ending::Lost},
      {"close_without_frame",
       true,
       {Received{WebSocketMessage{WebSocketMessage::Kind::Close, "", std::nullopt}, t0}},
       {"warn WebSocket connection closed by server: None", "end lost"},
       Ending::Lost},
      {"stream_end",
       true,
       {Received{WebSocketMessage{WebSocketMessage::Kind::End, "", std::nullopt}, t0}},
       {"warn WebSocket stream ended.", "end lost"},
       Ending::Lost},
      {"stream_error",
       true,
       {Received{Error("read failed").context("socket"), t0}},
       {"error WebSocket stream error: socket: read failed", "end lost"},
       Ending::Lost},
      {"handshake_answer_then_an_event_in_one_message",
       false,
       {text("{}" + RS + inbox + RS)},
       {"info Handshake confirmed! Ready to receive real-time events.", "connected",
        "info Received invocation target: ReceiveInboxEvent", "deliver r1 someone"},
       {}},
      {"an_error_answer_confirms_the_handshake_too",
       false,
       {text(R"({"error":"unsupported"})")},
       {"info Handshake confirmed! Ready to receive real-time events.", "connected"},
       {}},
      {"handshake_confirmed_once",
       false,
       {text("{}"), text("{}")},
       {"info Handshake confirmed! Ready to receive real-time events.", "connected"},
       {}},
      {"only_inbox_targets_with_an_event_are_delivered",
       true,
       {text(R"({"type":6})" + RS + "not json" + RS +
             invocation("Typing", R"([{"dynamicId":"r2"}])") + RS +
             invocation("ReceiveMessage", R"([{"title":"no event"}])") + RS +
             invocation("ReceiveComment", R"([{"commentId":"c3"}])"))},
       {"info Received invocation target: Typing",
        "info Received invocation target: ReceiveMessage",
        "info Received invocation target: ReceiveComment", "deliver - -"},
       {}},
      {"force_disconnect_drops_the_rest_of_the_message",
       true,
       {text(inbox + RS + invocation("ForceDisconnect", "[]") + RS + inbox)},
       {"info Received invocation target: ReceiveInboxEvent", "deliver r1 someone",
        "warn 🔒 The server ended this device's AI Assistant connection (the device binding was "
        "reset or the key was revoked).",
        "pause", "end forced"},
       Ending::Forced},

      // ---- after the end ----
      {"nothing_after_the_end",
       true,
       {Superseded{}, PingTick{}, Outgoing{"late"}, text(inbox), config(t0, false)},
       {"end leave"},
       Ending::Leave},
  };
}

class HubStepTest : public ::testing::TestWithParam<Case> {};

TEST_P(HubStepTest, ActionsInOrder) {
  const Case& c = GetParam();
  HubState state = opened(c.handshake_seen);
  std::vector<std::string> actions;
  for (const HubEvent& event : c.events) {
    for (const HubAction& action : hub_step(event, state)) actions.push_back(describe(action));
  }
  EXPECT_EQ(actions, c.actions);
  EXPECT_EQ(state.ending, c.ending);
}

INSTANTIATE_TEST_SUITE_P(Cases, HubStepTest, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HubStep, WhatTheConnectionLearns) {
  HubState state = opened(false);
  (void)hub_step(text("{}", t0 + 5s), state);
  EXPECT_TRUE(state.handshake_seen);
  EXPECT_EQ(state.last_received, t0 + 5s);
  // Ticks and the hub's close do not count as data.
  (void)hub_step(config(t0 + 6s), state);
  EXPECT_EQ(state.last_received, t0 + 5s);
  (void)hub_step(news(TokenChange::Renewed, "t-new"), state);
  EXPECT_TRUE(state.token_renewed);
  EXPECT_FALSE(state.ending);
}

}  // namespace
}  // namespace vrr::hub
