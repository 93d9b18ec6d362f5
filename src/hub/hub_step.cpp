/*
 * Turns one event of a hub connection into a list of actions and updates the connection's state on
 * the way. hub_step picks the handler by the event's type, and the handlers append to one list
 * whose order is the order of execution. Whatever finishes the connection goes through end, which
 * records the ending in the state; from then on hub_step answers with an empty list. Time comes in
 * with the events, so a step depends on nothing but its arguments.
 */
#include "hub/hub_step.hpp"

#include "lib_src/fmt.hpp"
#include "util/log.hpp"

namespace vrr::hub {

namespace {

using Actions = std::vector<HubAction>;

// Ends the connection: the last action of a step.
void end(Actions& out, HubState& state, Ending how) {
  // The state and the action must carry the same ending: the action tells the caller, the state
  // makes later steps do nothing.
  state.ending = how;
  out.emplace_back(End{how});
}

void note(Actions& out, LogLevel level, std::string text) {
  out.emplace_back(Log{level, std::move(text)});
}

// The ping and heartbeat ticks reconnect once the session has renewed its token.
bool leave_for_renewed_token(Actions& out, HubState& state) {
  // True tells the caller that the connection is ending, so the tick's own ping or heartbeat must
  // be left out.
  if (!state.token_renewed) return false;
  note(out, LogLevel::Info, "🔄 Session token renewed; reconnecting SignalR with the new token...");
  end(out, state, Ending::Leave);
  return true;
}

void on_config_tick(const ConfigTick& tick, HubState& state, Actions& out) {
  // The checks run in order of precedence, and the first that holds decides the ending. A stopping
  // process therefore keeps its session even when it is also signed out.
  if (tick.check.stopping) {
    // The process is ending: leave the service cleanly before the runtime goes.
    note(out, LogLevel::Info, "Bridge stopping: going offline and closing the hub connection.");
    out.emplace_back(GoOffline{});
    end(out, state, Ending::Leave);
    return;
  }
  if (!tick.check.signed_in) {
    note(out, LogLevel::Info, "🔒 Signed out; closing the SignalR connection...");
    // The offline report is listed ahead of ClearSession, so it comes while the session is still
    // there.
    out.emplace_back(GoOffline{});
    out.emplace_back(ClearSession{});
    end(out, state, Ending::Leave);
    return;
  }
  // The comparison is strict: with the default limit, 30.000 s of silence is tolerated and 30.001
  // s is not. last_received has to be set when the connection opens, since a default time point is
  // the clock's epoch and could look like a long silence.
  if (tick.at - state.last_received > state.dead_after) {
    // A half-open connection (sleep, network change) delivers nothing and reports no error;
    // without this it would lose every message until the next restart.
    note(out, LogLevel::Warn,
         fmt::format("⚠️ No data from the hub for {} s; reconnecting...",
                     std::chrono::duration_cast<std::chrono::seconds>(state.dead_after).count()));
    end(out, state, Ending::Lost);
  }
}

void on_token_changed(const TokenChanged& changed, HubState& state, Actions& out) {
  // The connection's own token (renewed or adopted as it was being opened) changes nothing.
  if (changed.news.token == state.token) return;
  if (changed.news.change == vontari::TokenChange::Renewed) {
    // A renewal does not cut the connection here. The flag waits for the next ping or heartbeat
    // tick, whereas other changes of the token end the connection at once.
    state.token_renewed = true;
    return;
  }
  note(out, LogLevel::Info, "Credentials changed, reconnecting SignalR...");
  end(out, state, Ending::Leave);
}

void on_records(std::string_view text, HubState& state, Actions& out) {
  for (std::string_view record : split_records(text)) {
    // The handshake is looked for until it has been seen once. Records behind it in the same text
    // are handled as messages in this same loop, so none of them is lost.
    if (!state.handshake_seen && is_handshake_answer(record)) {
      note(out, LogLevel::Info, "Handshake confirmed! Ready to receive real-time events.");
      state.handshake_seen = true;
      out.emplace_back(MarkConnected{});
      continue;
    }
    auto msg = decode_message(record);
    // Keep-alive records stop here; they have already done their work by refreshing last_received
    // in on_received.
    if (!msg || msg->type != kInvocationType) continue;
    // A missing target becomes an empty string, which matches neither ForceDisconnect nor an inbox
    // target.
    std::string target = msg->target.value_or("");
    if (target == "ForceDisconnect") {
      note(out, LogLevel::Warn,
           "🔒 The server ended this device's AI Assistant connection (the device binding was "
           "reset or the key was revoked).");
      out.emplace_back(PauseBridge{});
      end(out, state, Ending::Forced);
      // The remaining records of this text are dropped. Events from earlier records are already in
      // the list, ahead of the pause.
      return;
    }
    note(out, LogLevel::Info, fmt::format("Received invocation target: {}", target));
    if (!is_inbox_target(target) || !msg->arguments) continue;
    if (auto invocation = extract_inbox_event(*msg->arguments)) {
      out.emplace_back(Deliver{std::move(*invocation)});
    }
  }
}

void on_received(Received& received, HubState& state, Actions& out) {
  if (!received.message) {
    note(out, LogLevel::Error,
         fmt::format("WebSocket stream error: {}", received.message.error().full_text()));
    end(out, state, Ending::Lost);
    return;
  }
  const http::WebSocketMessage& message = *received.message;
  switch (message.kind) {
    case http::WebSocketMessage::Kind::Close:
      note(out, LogLevel::Warn,
           fmt::format("WebSocket connection closed by server: {}",
                       log::debug_opt(message.close_frame)));
      end(out, state, Ending::Lost);
      return;
    case http::WebSocketMessage::Kind::End:
      note(out, LogLevel::Warn, "WebSocket stream ended.");
      end(out, state, Ending::Lost);
      return;
    case http::WebSocketMessage::Kind::Text:
      // Text of whatever content counts as a sign of life, including records that on_records
      // ignores. The time is the one of receipt, not of processing.
      state.last_received = received.at;
      on_records(message.text, state, out);
      return;
  }
}

void on_send_failed(const SendFailed& failed, HubState& state, Actions& out) {
  note(out, LogLevel::Warn, send_failure_text(failed.kind, failed.error));
  end(out, state, Ending::Lost);
}

}  // namespace

std::vector<HubAction> hub_step(HubEvent event, HubState& state) {
  Actions out;
  // Events may still be waiting when the connection ends; without this check they could add a
  // second End or send on a finished connection.
  if (state.ending) return out;
  if (auto* tick = std::get_if<ConfigTick>(&event)) {
    on_config_tick(*tick, state, out);
  } else if (std::holds_alternative<PingTick>(event)) {
    if (!leave_for_renewed_token(out, state)) out.emplace_back(Send{ping_frame(), FrameKind::Ping});
  } else if (std::holds_alternative<HeartbeatTick>(event)) {
    if (!leave_for_renewed_token(out, state)) out.emplace_back(RunHeartbeat{});
  } else if (auto* received = std::get_if<Received>(&event)) {
    on_received(*received, state, out);
  } else if (auto* outgoing = std::get_if<Outgoing>(&event)) {
    // The frame is passed on unchanged, even before the handshake is confirmed.
    out.emplace_back(Send{std::move(outgoing->frame), FrameKind::Queued});
  } else if (auto* failed = std::get_if<SendFailed>(&event)) {
    on_send_failed(*failed, state, out);
  } else if (auto* changed = std::get_if<TokenChanged>(&event)) {
    on_token_changed(*changed, state, out);
  } else if (std::holds_alternative<Superseded>(event)) {
    end(out, state, Ending::Leave);
  }
  return out;
}

std::string send_failure_text(FrameKind kind, std::string_view error) {
  if (kind == FrameKind::Ping) return fmt::format("Failed to send SignalR ping: {}", error);
  return fmt::format("Failed to send outgoing SignalR message: {}", error);
}

}  // namespace vrr::hub
