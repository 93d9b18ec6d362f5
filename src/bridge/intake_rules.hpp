#pragma once
// The decisions of event intake as pure functions: which room kinds are handled, what the
// bridge's own messages look like, echoes, repeat fingerprints and whether a message is meant
// for the assistant.

#include "vontari/client.hpp"
#include "vontari/models.hpp"
#include "vontari/room_kind.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrr::bridge {

// "Toplantı", "Direct Message", ...; "Kayıt" for a kind without a label of its own.
std::string_view room_label(vontari::RoomKind kind);
// Meetings, boards, tickets, leave requests: the event's title when not blank, else
// "<label> (<room id>)".
std::string room_title_for_event(vontari::RoomKind kind, const std::optional<std::string>& title,
                                 std::string_view room_id);
// jobTitle, else title, else "Untitled Task".
std::string task_room_title(const vontari::TaskItem& task);

// Texts the bridge (or another bridge) posts start with one of a few fixed markers.
bool is_bot_marker(std::string_view text);

// Whether `text` is an echo of one of the bridge's recent replies (all trimmed).
bool is_echo(std::string_view text, const std::deque<std::string>& recent_replies);

// A 64-bit fingerprint over room, author, text and the attachments' ids (or names).
std::uint64_t event_fingerprint(std::string_view room_id, std::string_view author_id,
                                std::string_view text,
                                const std::vector<vontari::CommentDocumentItem>& attachments);

// The repeat window of the fingerprint store and its size bound.
inline constexpr std::chrono::seconds kRepeatWindow{4};
inline constexpr std::size_t kMaxFingerprints = 500;

// Records `fp` seen at `now`; false (and nothing recorded) when it was seen within the
// window. Keeps the store below its bound by pruning old entries first.
bool remember_fingerprint(std::map<std::uint64_t, std::chrono::steady_clock::time_point>& seen,
                          std::uint64_t fp, std::chrono::steady_clock::time_point now);

// The writer of an event's own text: its creator, else its sender; never the last editor.
std::optional<std::string> text_author_of(const vontari::SignalRInboxEvent& event);

struct Classification {
  bool shell_like = false;
  bool addressed = false;
  bool mentioned = false;
};

// `message_text` is trimmed, letter case as typed.
Classification classify_message(std::string_view message_text, bool one_shot,
                                const vontari::IdentitySnapshot& identity,
                                const std::vector<std::string>& mentions);

}  // namespace vrr::bridge
