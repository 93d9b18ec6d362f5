#pragma once
// Who may make the assistant run the AI tools on this computer, and how often a stranger is
// told that they may not (the refusal's text is in notice_texts).

#include "bridge/chat_command.hpp"
#include "bridge/notice_texts.hpp"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vrr::bridge {

// An empty list lets everyone in. Otherwise both the event's author and the author of the text
// that runs must be listed: a permitted user editing a stranger's text must not run it, nor a
// stranger editing a permitted user's. An unknown author is not listed.
bool sender_permitted(const std::vector<std::string>& allowed,
                      const std::optional<std::string>& event_author,
                      const std::optional<std::string>& text_author);

// The commands that change what the room runs or interrupt it; the ones that only show stay
// open to everyone.
bool changes_settings(const ChatCommand& command);
bool changes_settings(BuiltinCommand command);

// Remembers when each person was last refused in each room, so the refusal is said at most
// once a day per person and room; later attempts are refused silently.
class RefusalMemory {
 public:
  using Clock = std::chrono::system_clock;
  static constexpr Clock::duration kQuietFor = std::chrono::hours(24);

  // True when the refusal is to be said now (and then remembers it).
  bool should_tell(const std::optional<std::string>& user, const std::string& room,
                   Clock::time_point now);

 private:
  std::map<std::pair<std::string, std::string>, Clock::time_point> told_;
};

}  // namespace vrr::bridge
