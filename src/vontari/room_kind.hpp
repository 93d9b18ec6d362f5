#pragma once
// The kinds of rooms the service sends events of (an event's dynamicType) that the bridge
// answers in. Requests and the journal carry the service's own number.

#include <cstdint>
#include <optional>

namespace vrr::vontari {

enum class RoomKind : std::int32_t {
  Task = 1,
  Meeting = 2,
  DirectMessage = 3,
  ProjectBoard = 6,
  SupportTicket = 8,
  LeaveRequest = 15,
};

constexpr std::int32_t wire_value(RoomKind kind) {
  return static_cast<std::int32_t>(kind);
}

// The kind of the service's number; nothing for a kind the bridge does not answer in.
constexpr std::optional<RoomKind> room_kind_from_wire(std::int32_t value) {
  switch (static_cast<RoomKind>(value)) {
    case RoomKind::Task:
    case RoomKind::Meeting:
    case RoomKind::DirectMessage:
    case RoomKind::ProjectBoard:
    case RoomKind::SupportTicket:
    case RoomKind::LeaveRequest:
      return static_cast<RoomKind>(value);
  }
  return std::nullopt;
}

}  // namespace vrr::vontari
