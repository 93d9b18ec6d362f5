#pragma once
// What the bridge reports about itself: messages by state, answer times by engine, runs and
// waiting messages, the hub connection, and what the engines used. One object per process,
// shared by the bridge (which updates it) and the dashboard (which serves it).

#include "metrics/registry.hpp"
#include "metrics/waiting_messages.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vrr::metrics {

// A message's states, as the journal records them.
enum class MessageState { Queued, Running, Answered, Failed, Stopped, Refused };
std::string_view state_name(MessageState state);

// Where the bridge stands with the service.
enum class HubStatus {
  NotStarted,  // no bridge has run yet in this process
  SignedOut,   // waiting for credentials
  Connecting,  // signed in, first connection under way
  Connected,   // the hub confirmed the handshake
  Reconnecting,
  Stopped,
};

// /healthz's verdict: healthy only while connected; otherwise a fixed reason (never an
// error's text, which may name addresses or carry a token).
struct Health {
  bool ok = false;
  std::string_view reason;
};
Health health_of(HubStatus status);

// What an engine reports it used on one run.
struct Usage {
  std::uint64_t input_tokens = 0;
  std::uint64_t output_tokens = 0;
  std::optional<double> cost_usd;
};

class BridgeMetrics {
 public:
  BridgeMetrics();
  BridgeMetrics(const BridgeMetrics&) = delete;
  BridgeMetrics& operator=(const BridgeMetrics&) = delete;

  void message(MessageState state) { messages_->with({std::string(state_name(state))}).add(); }
  void answer_duration(const std::string& engine, std::chrono::duration<double> took) {
    answer_seconds_->with({engine}).observe(took.count());
  }
  Gauge& runs_active() { return runs_active_->with({}); }
  Gauge& queue_depth() { return queue_depth_->with({}); }
  void hub_reconnected() { hub_reconnects_->with({}).add(); }
  // Engines call this with what a run reported; nothing estimates usage that was not told.
  void record_usage(const std::string& engine, const Usage& usage);

  void set_hub_status(HubStatus status);
  HubStatus hub_status() const { return hub_status_.load(); }

  std::string render_text() const { return registry_.render_text(); }

  // The messages held back by an engine's usage limit.
  WaitingMessages& waiting() { return waiting_; }
  const WaitingMessages& waiting() const { return waiting_; }

 private:
  Registry registry_;
  Family<Counter>* messages_;
  Family<Histogram>* answer_seconds_;
  Family<Gauge>* runs_active_;
  Family<Gauge>* queue_depth_;
  Family<Gauge>* hub_connected_;
  Family<Counter>* hub_reconnects_;
  Family<Counter>* tokens_;
  Family<Counter>* cost_;
  std::atomic<HubStatus> hub_status_{HubStatus::NotStarted};
  WaitingMessages waiting_;
};

// Adds one to a gauge for as long as it lives (a run in progress, a message waiting).
class GaugeHold {
 public:
  explicit GaugeHold(Gauge& gauge) : gauge_(&gauge) { gauge_->add(1); }
  GaugeHold(const GaugeHold&) = delete;
  GaugeHold& operator=(const GaugeHold&) = delete;
  ~GaugeHold() { release(); }
  void release() {
    if (gauge_) gauge_->add(-1);
    gauge_ = nullptr;
  }

 private:
  Gauge* gauge_;
};

}  // namespace vrr::metrics
