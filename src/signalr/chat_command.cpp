// Placeholder until the chat commands land.
#include "signalr/chat_command.hpp"

#include "util/strings.hpp"

namespace vrr::signalr {

std::string strip_leading_mention_for_slash(std::string_view text) {
  return std::string(trim(text));
}
bool is_reset_keyword(std::string_view) {
  return false;
}
std::optional<ChatCommand> parse_model_motor_command(std::string_view) {
  return std::nullopt;
}
std::optional<BuiltinCommand> parse_builtin_command(std::string_view) {
  return std::nullopt;
}

}  // namespace vrr::signalr
