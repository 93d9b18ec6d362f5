#pragma once
// The hub's JSON protocol as the runner speaks it: handshake, keep-alive and typing frames,
// splitting a text message into its records, decoding one record, and picking the inbox event
// out of an invocation's arguments. Pure functions, no I/O.

#include "vontari/models.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrr::hub {

// Every record on the hub ends with this byte.
inline constexpr char kRecordSeparator = '\x1e';

// Message types the runner cares about.
inline constexpr std::int32_t kInvocationType = 1;
inline constexpr std::int32_t kPingType = 6;

// `{"protocol":"json","version":1}` + RS.
std::string handshake_frame();
// `{"type":6}` + RS.
std::string ping_frame();
// A "Typing" invocation for the room, members in the order the hub expects, + RS.
std::string typing_frame(std::string_view room_id, std::string_view user_id,
                         std::string_view user_name);

// The records of one text message: split at every RS (the tail after the last one counts
// too), trimmed, empty ones dropped.
std::vector<std::string_view> split_records(std::string_view text);

// Before the handshake is confirmed: `{}`, or an error object the hub sends instead.
bool is_handshake_answer(std::string_view record);

// One decoded hub record; other members (invocation id and so on) are ignored.
struct SignalRMessage {
  std::int32_t type = 0;
  std::optional<std::string> target;
  std::optional<std::vector<nlohmann::json>> arguments;
};

// Nothing when the record is not JSON or not a message.
std::optional<SignalRMessage> decode_message(std::string_view record);

// The invocation targets that carry inbox events (exact, case-sensitive).
bool is_inbox_target(std::string_view target);

struct InboxInvocation {
  vontari::SignalRInboxEvent event;
  std::optional<std::string> extra_text;
};

// The first argument that is an inbox event with at least one of dynamicId, text,
// description or commentId, and the first argument that is a string; nothing without an
// event.
std::optional<InboxInvocation> extract_inbox_event(const std::vector<nlohmann::json>& arguments);

// The api URL turned into the hub's WebSocket base: https -> wss, http -> ws, trailing
// slashes removed. This is what the logs show.
std::string hub_base_url(std::string_view api_url);
// The full hub address with the token in the query (never log this).
std::string hub_url(std::string_view api_url, std::string_view token);

}  // namespace vrr::hub
