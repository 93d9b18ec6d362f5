#pragma once
// One answered message as the dashboard's live activity shows it.

#include "providers/usage.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vrr::bridge {

struct TaskEventPayload {
  std::string room_title;
  std::string sender_name;
  std::string prompt;
  std::string response;
  std::string timestamp;
  // The message's journal key (empty without a journal): the page's history holds the same
  // message under it, so a card is not shown twice.
  std::string key;
  std::string engine;
  // From acceptance to the answer, as the history counts it.
  std::int64_t duration_ms = 0;
  // What the engine reported the answer used, when it did.
  std::optional<providers::Usage> usage{};
};

// Hands a record to every open live-event stream; never blocks.
using TaskEventSender = std::function<void(const TaskEventPayload&)>;

}  // namespace vrr::bridge
