#pragma once
// The choices and texts of the AI round trip as pure functions: which engine, model and folder
// a room uses, who may run shell commands, the prompt with the room's recent conversation, and
// the texts posted when an engine cannot run or fails.

#include "bridge/event_memory.hpp"
#include "config/app_config.hpp"
#include "i18n/lang.hpp"
#include "providers/engine.hpp"
#include "providers/installer_spec.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrr::bridge {

// The shell for shell-like messages, else the room's engine, else the configured one, else
// the default engine.
Engine room_engine(bool shell_like, const std::optional<RoomOverride>& room,
                   const AppConfig& config);
// The one-shot model, else the room's, else the configured one.
std::optional<std::string> choose_model(const std::optional<std::string>& one_shot,
                                        const std::optional<RoomOverride>& room,
                                        const AppConfig& config);
std::optional<std::string> choose_workspace(const std::optional<RoomOverride>& room,
                                            const AppConfig& config);

// Shell commands need auto-approval, and both the event's author (who sent or last edited it)
// and the author of the text that runs must be known and, when an allow list is set, on it:
// a permitted user editing a stranger's task must not run the stranger's text.
bool shell_permitted(const AppConfig& config, const std::optional<std::string>& event_author,
                     const std::optional<std::string>& text_author);
std::string shell_refusal_text(Lang lang);

// The text posted when the engine cannot run: the local API server is unreachable, the tool
// is not installed (with how to install it), or nothing else is known.
std::string not_ready_text(std::string_view engine, Lang lang, std::string_view local_api_url,
                           const std::optional<providers::CliInstallSpec>& recipe);

// At most this many attachments of one message are downloaded.
inline constexpr std::size_t kMaxAttachments = 20;

// The user's part of the prompt: the message, then the list of downloaded attachments. When
// the prompt is run by `sh` (`for_shell`), each path is quoted so that no file name can change
// what the command does.
std::string attachment_content(std::string_view message_text,
                               const std::vector<std::filesystem::path>& downloaded,
                               bool for_shell = false);

// How many remembered lines, of how many characters each, go into a prompt.
inline constexpr std::size_t kPromptHistoryEntries = 8;
inline constexpr std::size_t kPromptEntryChars = 400;

// The content with the room's recent conversation in front; the content alone without one.
std::string prompt_with_history(std::string_view content, std::string_view room_title,
                                std::string_view room_id, std::int32_t kind,
                                const std::optional<std::string>& sender_name,
                                const std::vector<HistoryEntry>& entries);

// Whether the engine keeps the conversation itself (so the prompt carries no history).
bool engine_keeps_conversation(Engine engine, bool has_stored_session);

// The content of a failed run whose engine returned an error.
std::string engine_error_content(Lang lang, std::string_view error_text);
// The comment posted for a failed run.
std::string error_comment_text(Lang lang, std::string_view provider_name, std::string_view content);

// The speaker name for a sender without one.
inline constexpr const char* kDefaultSender = "Kullanıcı";

}  // namespace vrr::bridge
