#pragma once
// Parsing of the chat commands users type to steer the bridge in a room.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vrr::signalr {

namespace cmd {
struct LanguageShow {};
struct LanguageReset {};
struct LanguageSet {
  std::string word;
};
struct ListEngines {};
struct EngineReset {};
struct EngineSet {
  std::string word;
};
struct ListModels {
  std::optional<std::string> word;
};
struct ModelShow {};
struct ModelReset {};
struct ModelSet {
  std::string name;
};
struct ModelOneShot {
  std::string model;
  std::string message;
};
struct WorkspaceShow {};
struct WorkspaceReset {};
struct WorkspaceSet {
  std::string path;
};
}  // namespace cmd

using ChatCommand =
    std::variant<cmd::LanguageShow, cmd::LanguageReset, cmd::LanguageSet, cmd::ListEngines,
                 cmd::EngineReset, cmd::EngineSet, cmd::ListModels, cmd::ModelShow, cmd::ModelReset,
                 cmd::ModelSet, cmd::ModelOneShot, cmd::WorkspaceShow, cmd::WorkspaceReset,
                 cmd::WorkspaceSet>;

// The built-in commands, matched against the whole command text.
enum class BuiltinCommand { stop, clear, help, summary };

// "@name /cmd ..." -> "/cmd ..."; anything else comes back trimmed.
std::string strip_leading_mention_for_slash(std::string_view text);
bool is_reset_keyword(std::string_view text);
// `text` is the message text (trimmed, letter case as typed).
std::optional<ChatCommand> parse_model_motor_command(std::string_view text);
// `command_text` is already mention-stripped, trimmed and lower-cased.
std::optional<BuiltinCommand> parse_builtin_command(std::string_view command_text);

// Full Unicode lower case, independent of the process locale ("SIFIRLA" -> "sifirla",
// "KLASÖR" -> "klasör"). Command words and command texts are compared in this form.
std::string lower_unicode(std::string_view text);
// Trims Unicode white space (ASCII white space, no-break spaces, the U+2000 block, ...).
std::string_view trim_unicode(std::string_view text);

}  // namespace vrr::signalr
