#include "metrics/bridge_metrics.hpp"

namespace vrr::metrics {

std::string_view state_name(MessageState state) {
  switch (state) {
    case MessageState::Queued:
      return "queued";
    case MessageState::Running:
      return "running";
    case MessageState::Answered:
      return "answered";
    case MessageState::Failed:
      return "failed";
    case MessageState::Stopped:
      return "stopped";
    case MessageState::Refused:
      return "refused";
  }
  return "unknown";
}

Health health_of(HubStatus status) {
  switch (status) {
    case HubStatus::Connected:
      return {true, {}};
    case HubStatus::NotStarted:
      return {false, "bridge not started"};
    case HubStatus::SignedOut:
      return {false, "not signed in"};
    case HubStatus::Connecting:
      return {false, "connecting to the hub"};
    case HubStatus::Reconnecting:
      return {false, "hub connection lost, reconnecting"};
    case HubStatus::Stopped:
      return {false, "bridge stopped"};
  }
  return {false, "unknown"};
}

BridgeMetrics::BridgeMetrics() {
  messages_ =
      &registry_.counter("vontari_messages_total",
                         "Messages the bridge took on, by the state they reached.", {"state"});
  answer_seconds_ = &registry_.histogram(
      "vontari_answer_duration_seconds",
      "Seconds from a run taking its execution slot to its answer being posted, by engine.",
      {"engine"}, duration_buckets());
  runs_active_ = &registry_.gauge("vontari_runs_active", "Engine runs in progress.");
  queue_depth_ = &registry_.gauge(
      "vontari_queue_depth", "Messages waiting for their room's turn or a free execution slot.");
  hub_connected_ =
      &registry_.gauge("vontari_hub_connected", "1 while the hub connection is up, else 0.");
  hub_reconnects_ = &registry_.counter("vontari_hub_reconnects_total",
                                       "Connections to the hub made after an earlier one ended.");
  tokens_ = &registry_.counter("vontari_tokens_total", "Tokens the engines reported using.",
                               {"engine", "direction"});
  cost_ = &registry_.counter("vontari_cost_usd_total", "Cost the engines reported, in US dollars.",
                             {"engine"});
  // Every state and the unlabelled series from the start, so a rate over them has a zero to
  // begin at.
  for (auto s : {MessageState::Queued, MessageState::Running, MessageState::Answered,
                 MessageState::Failed, MessageState::Stopped, MessageState::Refused}) {
    (void)messages_->with({std::string(state_name(s))});
  }
  (void)runs_active_->with({});
  (void)queue_depth_->with({});
  (void)hub_connected_->with({});
  (void)hub_reconnects_->with({});
}

void BridgeMetrics::record_usage(const std::string& engine, const Usage& usage) {
  if (usage.input_tokens > 0) {
    tokens_->with({engine, "input"}).add(static_cast<double>(usage.input_tokens));
  }
  if (usage.output_tokens > 0) {
    tokens_->with({engine, "output"}).add(static_cast<double>(usage.output_tokens));
  }
  if (usage.cost_usd) cost_->with({engine}).add(*usage.cost_usd);
}

void BridgeMetrics::set_hub_status(HubStatus status) {
  hub_status_.store(status);
  hub_connected_->with({}).set(status == HubStatus::Connected ? 1 : 0);
}

}  // namespace vrr::metrics
