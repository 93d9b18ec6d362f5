#pragma once
// The bridge's state, shared by every task it starts: the connection's outgoing queue, what it
// remembers between events, the rooms' turns and runs, and what it was built with. Handlers are
// functions of this state; the program holds it through SignalRBridge.

#include "bridge/bridge.hpp"
#include "bridge/event_context.hpp"
#include "bridge/event_memory.hpp"
#include "bridge/room_runs.hpp"
#include "bridge/room_turns.hpp"
#include "bridge/sender_access.hpp"
#include "hub/framing.hpp"
#include "hub/outgoing_queue.hpp"

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vrr::bridge {

enum class CommandOutcome {
  not_a_command,  // go on with classification
  answered,       // a command was handled; processing ends
  one_shot,       // "/model <name> <message>": ev now holds the message and one_shot_model
};

struct BridgeState : std::enable_shared_from_this<BridgeState> {
  using Flag = std::shared_ptr<std::atomic<bool>>;
  using SharedConfig = BridgeDeps::SharedConfig;
  using RunningFlag = BridgeDeps::RunningFlag;

  explicit BridgeState(BridgeDeps deps);

  // ---- the reconnect loop (bridge.cpp) ----
  Task<void> run();
  Task<bool> stop(std::chrono::milliseconds limit);
  bool stop_requested() const { return stop_signal->is_cancelled(); }

  // ---- the hub connection (connection.cpp) ----
  // One connection from connect to exit, with the session's token.
  Task<Status> connect_and_listen();
  // Queues a typing indicator on the current connection; dropped while disconnected.
  Task<void> send_typing(std::string room_id, std::string user_id, std::string user_name);

  // ---- event intake (intake.cpp) ----
  // One inbox event as the hub delivers it, on the hub's strand: the room's turn is taken here,
  // in the order of delivery, and the event's work is started once on `ex`.
  void take_in(hub::InboxInvocation invocation, boost::asio::any_io_executor ex);
  // Filters one event, offers it to the chat commands and hands what is meant for the
  // assistant to the round trip.
  // `turn` is the event's place in its room, taken as it arrived (none: it takes one when it
  // reaches the round trip).
  Task<Status> process_event(vontari::SignalRInboxEvent event,
                             std::optional<std::string> extra_text, RoomTurns::Ticket turn = {});

  // ---- chat commands (chat_commands.cpp) ----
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

  // ---- background duties (duties.cpp) ----
  Task<void> sync_config_from_disk_if_changed();
  // Token renewal and presence; clears `heartbeat_in_flight` however it ends.
  Task<void> heartbeat(Flag heartbeat_in_flight);
  Task<void> maybe_send_proactive_daily_summary(AppConfig config);

  // ---- what the bridge was built with ----
  SharedConfig config;
  vontari::VontariClient client;
  std::optional<TaskEventSender> event_sender;
  std::optional<RunningFlag> running_flag;
  std::shared_ptr<const BridgeSettings> settings;
  InvocationObserver invocation_observer;
  McpResync mcp_resync;
  std::shared_ptr<metrics::BridgeMetrics> metrics;
  std::optional<std::string> pinned_provider;
  std::optional<std::string> pinned_model;
  std::shared_ptr<journal::JournalWriter> journal;
  std::optional<boost::asio::any_io_executor> event_executor;

  // ---- what it keeps ----
  std::shared_ptr<AsyncShared<RecentReplies>> recent_replies;
  std::shared_ptr<AsyncShared<ProcessedCommentCache>> processed_comments;
  std::shared_ptr<AsyncShared<std::shared_ptr<hub::OutgoingQueue>>> outgoing_sender;
  std::shared_ptr<AsyncShared<std::map<std::uint64_t, Clock::time_point>>> recent_event_hashes;
  std::shared_ptr<AsyncShared<ConversationHistory>> history;
  RoomTurns room_turns;
  // What runs or waits in each room, and how /stop ends it.
  RoomRuns room_runs;
  std::shared_ptr<AsyncShared<std::optional<std::uint64_t>>> last_summary_day;
  std::shared_ptr<AsyncShared<RefusalMemory>> refusals;
  std::shared_ptr<Semaphore> execution_slots;
  std::shared_ptr<AsyncShared<std::optional<std::filesystem::file_time_type>>>
      known_credentials_mtime;
  // Set by stop(); set by run() once it has ended.
  std::shared_ptr<CancelSignal> stop_signal;
  std::shared_ptr<CancelSignal> stopped_signal;
  // Set once the journal's unfinished messages were taken up.
  std::atomic<bool> recovery_started{false};
};

// `task` (a coroutine of `state`'s) with the state held until it ends, for work that may
// outlive whoever started it.
Task<void> holding(std::shared_ptr<BridgeState> state, Task<void> task);

}  // namespace vrr::bridge
