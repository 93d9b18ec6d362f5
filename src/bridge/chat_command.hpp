#pragma once
// Parsing of the chat commands users type to steer the bridge in a room.

#include "i18n/unicode_text.hpp"  // lower_unicode, trim_unicode

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vrr::bridge {

namespace cmd {
struct LanguageShow {
  bool operator==(const LanguageShow&) const = default;
};
struct LanguageReset {
  bool operator==(const LanguageReset&) const = default;
};
struct LanguageSet {
  std::string word;
  bool operator==(const LanguageSet&) const = default;
};
struct ListEngines {
  bool operator==(const ListEngines&) const = default;
};
struct EngineReset {
  bool operator==(const EngineReset&) const = default;
};
struct EngineSet {
  std::string word;
  bool operator==(const EngineSet&) const = default;
};
struct ListModels {
  std::optional<std::string> word;
  bool operator==(const ListModels&) const = default;
};
struct ModelShow {
  bool operator==(const ModelShow&) const = default;
};
struct ModelReset {
  bool operator==(const ModelReset&) const = default;
};
struct ModelSet {
  std::string name;
  bool operator==(const ModelSet&) const = default;
};
struct ModelOneShot {
  std::string model;
  std::string message;
  bool operator==(const ModelOneShot&) const = default;
};
struct WorkspaceShow {
  bool operator==(const WorkspaceShow&) const = default;
};
struct WorkspaceReset {
  bool operator==(const WorkspaceReset&) const = default;
};
struct WorkspaceSet {
  std::string path;
  bool operator==(const WorkspaceSet&) const = default;
};
}  // namespace cmd

using ChatCommand =
    std::variant<cmd::LanguageShow, cmd::LanguageReset, cmd::LanguageSet, cmd::ListEngines,
                 cmd::EngineReset, cmd::EngineSet, cmd::ListModels, cmd::ModelShow, cmd::ModelReset,
                 cmd::ModelSet, cmd::ModelOneShot, cmd::WorkspaceShow, cmd::WorkspaceReset,
                 cmd::WorkspaceSet>;

// The built-in commands, matched against the whole command text.
enum class BuiltinCommand { stop, clear, help, summary, session };

// "@name /cmd ..." -> "/cmd ..."; anything else comes back trimmed.
std::string strip_leading_mention_for_slash(std::string_view text);
bool is_reset_keyword(std::string_view text);
// `text` is the message text (trimmed, letter case as typed).
std::optional<ChatCommand> parse_model_motor_command(std::string_view text);
// `command_text` is already mention-stripped, trimmed and lower-cased.
std::optional<BuiltinCommand> parse_builtin_command(std::string_view command_text);

}  // namespace vrr::bridge
