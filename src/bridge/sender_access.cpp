#include "bridge/sender_access.hpp"

#include <algorithm>

namespace vrr::bridge {

bool sender_permitted(const std::vector<std::string>& allowed,
                      const std::optional<std::string>& event_author,
                      const std::optional<std::string>& text_author) {
  if (allowed.empty()) return true;
  auto listed = [&allowed](const std::optional<std::string>& id) {
    return id && !id->empty() && std::find(allowed.begin(), allowed.end(), *id) != allowed.end();
  };
  return listed(event_author) && listed(text_author);
}

bool changes_settings(const ChatCommand& command) {
  return std::visit(
      [](const auto& c) {
        using T = std::decay_t<decltype(c)>;
        return std::is_same_v<T, cmd::LanguageReset> || std::is_same_v<T, cmd::LanguageSet> ||
               std::is_same_v<T, cmd::EngineReset> || std::is_same_v<T, cmd::EngineSet> ||
               std::is_same_v<T, cmd::ModelReset> || std::is_same_v<T, cmd::ModelSet> ||
               std::is_same_v<T, cmd::ModelOneShot> || std::is_same_v<T, cmd::WorkspaceReset> ||
               std::is_same_v<T, cmd::WorkspaceSet>;
      },
      command);
}

bool changes_settings(BuiltinCommand command) {
  return command == BuiltinCommand::stop || command == BuiltinCommand::clear;
}

bool RefusalMemory::should_tell(const std::optional<std::string>& user, const std::string& room,
                                Clock::time_point now) {
  // Old entries go, so the map holds at most a day of strangers.
  std::erase_if(told_, [now](const auto& entry) { return now - entry.second >= kQuietFor; });
  auto [it, inserted] = told_.try_emplace({user.value_or(""), room}, now);
  return inserted;
}

}  // namespace vrr::bridge
