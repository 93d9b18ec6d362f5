#pragma once
// SignalRBridge: keeps one hub connection for the life of the process, hands every inbox
// event to handle_invocation and runs the periodic duties (configuration reload, presence,
// token renewal, daily summary). Copies share every member, so a copy handed to a task sees
// the same state.

#include "config/app_config.hpp"
#include "metrics/bridge_metrics.hpp"
#include "providers/provider.hpp"
#include "signalr/bridge_state.hpp"
#include "signalr/event_context.hpp"
#include "signalr/sender_access.hpp"
#include "signalr/task_event.hpp"
#include "util/async.hpp"
#include "util/error.hpp"
#include "vontari/client.hpp"
#include "vontari/models.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vrr::journal {
class JournalWriter;
}

namespace vrr::signalr {

using Clock = std::chrono::steady_clock;

// Waits and periods of the bridge; tests shrink them.
struct BridgeSettings {
  std::chrono::milliseconds credentials_poll{2000};
  std::chrono::milliseconds reconnect_pause{3000};
  std::chrono::milliseconds connect_limit{15000};
  std::chrono::milliseconds config_period{1000};
  std::chrono::milliseconds ping_period{15000};
  std::chrono::milliseconds heartbeat_period{45000};
  // Two of the hub's 15 s keep-alive intervals without a byte: the connection is dead.
  std::chrono::milliseconds dead_after{30000};
  // Pauses before the repeated attempts of a comment post the service did not take.
  std::vector<std::chrono::milliseconds> post_retry_waits{
      std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(4)};
  // How long a close frame may wait for the hub's answer.
  std::chrono::milliseconds close_limit{2000};
  // A frame the hub does not take within this (it stopped reading) ends the connection.
  std::chrono::milliseconds send_limit{30000};
  // The socket's own silence limit (it pings half-way), behind `dead_after`.
  std::chrono::milliseconds idle_limit{60000};
  // Extra trusted certificate for wss:// (tests).
  std::optional<std::filesystem::path> extra_ca_file;
  // Wall clock for the daily summary.
  std::function<std::chrono::system_clock::time_point()> wall_clock;
  // Makes a run's engine from its name and configuration; the standard factory when empty
  // (tests stand in engines of their own).
  std::function<std::shared_ptr<providers::AiProvider>(const std::string& name,
                                                       const AppConfig& config)>
      engine_factory;
};

// The sending end of one connection's outgoing frame queue. Closed when the connection ends
// or another connection replaces it.
class OutgoingQueue {
 public:
  explicit OutgoingQueue(std::function<void(std::string)> deliver) : deliver_(std::move(deliver)) {}
  // False when the queue is closed (the frame is dropped).
  bool push(std::string frame) {
    std::lock_guard lock(m_);
    if (!open_) return false;
    deliver_(std::move(frame));
    return true;
  }
  void close() {
    std::lock_guard lock(m_);
    open_ = false;
  }
  bool is_open() const {
    std::lock_guard lock(m_);
    return open_;
  }

 private:
  mutable std::mutex m_;
  bool open_ = true;
  std::function<void(std::string)> deliver_;
};

// Told of every inbox event that reaches handle_invocation (tests and diagnostics).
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

class SignalRBridge {
 public:
  using SharedConfig = std::shared_ptr<AsyncShared<AppConfig>>;
  using RunningFlag = std::shared_ptr<AsyncShared<bool>>;
  using Flag = std::shared_ptr<std::atomic<bool>>;

  SignalRBridge(SharedConfig config, vontari::VontariClient client);

  SignalRBridge with_event_sender(TaskEventSender sender) const;
  SignalRBridge with_running_flag(RunningFlag flag) const;
  SignalRBridge with_settings(BridgeSettings settings) const;
  SignalRBridge with_invocation_observer(InvocationObserver observer) const;
  SignalRBridge with_mcp_resync(McpResync resync) const;
  // Where the bridge reports its messages, runs and hub connection (the dashboard serves it).
  SignalRBridge with_metrics(std::shared_ptr<metrics::BridgeMetrics> metrics) const;
  // The engine and model the process was started with (`bridge --provider/--model`): they stay
  // in force over every reload of the configuration from disk.
  // Records every accepted message and takes up, at the first connection, those a restart
  // left unanswered.
  SignalRBridge with_journal(std::shared_ptr<journal::JournalWriter> journal) const;
  SignalRBridge with_pinned_engine(std::optional<std::string> provider,
                                   std::optional<std::string> model) const;

  // The reconnect loop; returns only after stop() was asked for.
  Task<void> run();
  // Asks the run loop to end: a live connection reports the device offline and closes its hub
  // connection (at its next configuration tick), then run() returns. Waits up to `limit` for
  // that; true when the loop has ended. The WebSocket must be closed before the runtime goes.
  Task<bool> stop(std::chrono::milliseconds limit);
  bool stop_requested() const { return stop_signal->is_cancelled(); }
  // One connection from connect to exit.
  Task<Status> connect_and_listen();
  // Queues a typing indicator on the current connection; dropped while disconnected.
  Task<void> send_typing(std::string room_id, std::string user_id, std::string user_name);
  // One inbox event from the hub.
  Task<void> handle_invocation(vontari::SignalRInboxEvent event,
                               std::optional<std::string> extra_text);

  // ---- event intake (intake.cpp) ----
  // Filters one event, offers it to the chat commands and hands what is meant for the
  // assistant to the round trip.
  // `turn` is the event's place in its room, taken as it arrived (none: it takes one when it
  // reaches the round trip).
  Task<Status> process_event(vontari::SignalRInboxEvent event,
                             std::optional<std::string> extra_text, RoomTurns::Ticket turn = {});

  // ---- chat commands (chat_commands.cpp) ----
  enum class CommandOutcome {
    not_a_command,  // go on with classification
    answered,       // a command was handled; processing ends
    one_shot,       // "/model <name> <message>": ev now holds the message and one_shot_model
  };
  Task<CommandOutcome> handle_commands(EventContext& ev);

  // ---- the allow-list (stranger_refusal.cpp) ----
  // Journals the message as refused and, at most once a day per person and room, tells them.
  Task<void> refuse_stranger(const EventContext& ev, bool is_command);

  // ---- AI round trip (round_trip.cpp) ----
  // Runs an accepted message through the room's engine and posts the answer.
  Task<Status> run_round_trip(EventContext ev);
  // Posts a comment the bridge owes a room (an answer, a command's reply). A failure that
  // says the service did not take it (no connection, a 5xx) is tried again after the pauses
  // of `post_retry_waits`; a refused session (401) is renewed first. Other failures are not
  // repeated: the request went out and the comment may exist already.
  Task<Result<std::optional<std::string>>> post_room_comment(
      std::string room_id, std::string text, std::int32_t kind, std::optional<std::string> reply_to,
      std::optional<std::vector<std::string>> file_ids);
  // Posts a short bridge reply and remembers it so its echo is ignored.
  Task<Status> send_quick_reply(std::string room_id, std::string text, std::int32_t kind,
                                std::optional<std::string> reply_to);

  // ---- recovery (recovery.cpp) ----
  // Answers the journal's queued and running messages of the last day, each room's in order,
  // once; an answer whose post went out unconfirmed is not posted again.
  Task<void> recover_unfinished();

  // ---- background duties ----
  Task<void> sync_config_from_disk_if_changed();
  // Token renewal and presence; clears `heartbeat_in_flight` however it ends.
  Task<void> heartbeat(Flag token_refreshed, Flag heartbeat_in_flight);
  Task<void> maybe_send_proactive_daily_summary(AppConfig config);

  // ---- members, shared by every copy ----
  SharedConfig config;
  vontari::VontariClient client;
  std::shared_ptr<AsyncShared<RecentReplies>> recent_replies;
  std::shared_ptr<AsyncShared<ProcessedCommentCache>> processed_comments;
  std::shared_ptr<AsyncShared<std::shared_ptr<OutgoingQueue>>> outgoing_sender;
  std::shared_ptr<AsyncShared<std::map<std::uint64_t, Clock::time_point>>> recent_event_hashes;
  std::shared_ptr<AsyncShared<ConversationHistory>> history;
  RoomTurns room_turns;
  // Room id -> the running task's cancellation.
  std::shared_ptr<AsyncShared<std::map<std::string, std::shared_ptr<CancelSignal>>>> cancel_senders;
  std::shared_ptr<AsyncShared<std::optional<std::uint64_t>>> last_summary_day;
  std::shared_ptr<AsyncShared<RefusalMemory>> refusals;
  std::optional<TaskEventSender> event_sender;
  std::optional<RunningFlag> running_flag;
  std::shared_ptr<Semaphore> execution_slots;
  std::shared_ptr<AsyncShared<std::optional<std::filesystem::file_time_type>>>
      known_credentials_mtime;

  std::shared_ptr<const BridgeSettings> settings;
  // Set by stop(); set by run() once it has ended.
  std::shared_ptr<CancelSignal> stop_signal;
  std::shared_ptr<CancelSignal> stopped_signal;
  InvocationObserver invocation_observer;
  McpResync mcp_resync;
  std::shared_ptr<metrics::BridgeMetrics> metrics;
  std::optional<std::string> pinned_provider;
  std::optional<std::string> pinned_model;
  std::shared_ptr<journal::JournalWriter> journal;
  // Set once the journal's unfinished messages were taken up.
  std::shared_ptr<std::atomic<bool>> recovery_started = std::make_shared<std::atomic<bool>>(false);

 private:
  Task<Status> listen_on_strand();
};

}  // namespace vrr::signalr
