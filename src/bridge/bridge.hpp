#pragma once
// SignalRBridge: keeps one hub connection for the life of the process, hands every inbox
// event to the intake and runs the periodic duties (configuration reload, presence, token
// renewal, daily summary). Copies are handles to one state.

#include "bridge/task_event.hpp"
#include "config/app_config.hpp"
#include "hub/hub_timings.hpp"
#include "metrics/bridge_metrics.hpp"
#include "providers/provider.hpp"
#include "util/async.hpp"
#include "util/error.hpp"
#include "vontari/client.hpp"
#include "vontari/models.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vrr::journal {
class JournalWriter;
}

namespace vrr::bridge {

using Clock = std::chrono::steady_clock;

// Waits and periods of the bridge and its hub connections; tests shrink them.
struct BridgeSettings : hub::HubTimings {
  std::chrono::milliseconds credentials_poll{2000};
  std::chrono::milliseconds reconnect_pause{3000};
  // Pauses before the repeated attempts of a comment post the service did not take.
  std::vector<std::chrono::milliseconds> post_retry_waits{
      std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(4)};
  // Wall clock for the daily summary.
  std::function<std::chrono::system_clock::time_point()> wall_clock;
  // Makes a run's engine from its name and configuration; the standard factory when empty
  // (tests stand in engines of their own).
  std::function<std::shared_ptr<providers::AiProvider>(const std::string& name,
                                                       const AppConfig& config)>
      engine_factory;
};

// Told of every inbox event the hub delivers, in the order it delivers them (tests and
// diagnostics).
using InvocationObserver =
    std::function<void(const vontari::SignalRInboxEvent&, const std::optional<std::string>&)>;

// Recomputes the AI tools' MCP entries after the credentials changed; returns the labels of
// the tools it updated.
using McpResync = std::function<std::vector<std::string>(
    const std::string& api_key, const std::string& api_secret, const std::string& api_url)>;

// Removes week-old attachments from ~/.vontari/downloads when a day has passed since the last
// pass (or none was made yet in this process).
Task<void> prune_downloads_if_due();

// Day number and hour in the fixed UTC+3 zone of the daily summary.
struct SummaryClock {
  std::uint64_t day = 0;
  unsigned hour = 0;
};
SummaryClock summary_clock(std::chrono::system_clock::time_point now);

// What the bridge is built from. Only `config` and `client` are required.
struct BridgeDeps {
  using SharedConfig = std::shared_ptr<AsyncShared<AppConfig>>;
  using RunningFlag = std::shared_ptr<AsyncShared<bool>>;

  SharedConfig config{};
  vontari::VontariClient client;
  BridgeSettings settings{};
  // Told of every answered message (the dashboard's live feed).
  std::optional<TaskEventSender> event_sender{};
  // The dashboard's pause switch; none: always running.
  std::optional<RunningFlag> running_flag{};
  InvocationObserver invocation_observer{};
  // The standard MCP sync when empty.
  McpResync mcp_resync{};
  // Where the bridge reports its messages, runs and hub connection (the dashboard serves it);
  // a registry of its own when null.
  std::shared_ptr<metrics::BridgeMetrics> metrics{};
  // The engine and model the process was started with (`bridge --provider/--model`): they stay
  // in force over every reload of the configuration from disk.
  std::optional<std::string> pinned_provider{};
  std::optional<std::string> pinned_model{};
  // Records every accepted message and takes up, at the first connection, those a restart
  // left unanswered.
  std::shared_ptr<journal::JournalWriter> journal{};
  // Where each event's work runs; the runtime at large when none (tests pick another).
  std::optional<boost::asio::any_io_executor> event_executor{};
};

struct BridgeState;

// A handle to one bridge; copies share it.
class SignalRBridge {
 public:
  using SharedConfig = BridgeDeps::SharedConfig;
  using RunningFlag = BridgeDeps::RunningFlag;

  explicit SignalRBridge(BridgeDeps deps);

  // The reconnect loop; returns only after stop() was asked for.
  Task<void> run();
  // Asks the run loop to end: a live connection reports the device offline and closes its hub
  // connection (at its next configuration tick), then run() returns. Waits up to `limit` for
  // that; true when the loop has ended. The WebSocket must be closed before the runtime goes.
  Task<bool> stop(std::chrono::milliseconds limit);
  bool stop_requested() const;
  const BridgeSettings& settings() const;

  // The state inside, for the bridge's own files and its tests.
  BridgeState& state() const { return *state_; }

 private:
  std::shared_ptr<BridgeState> state_;
};

}  // namespace vrr::bridge
