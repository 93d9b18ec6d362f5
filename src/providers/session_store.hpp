#pragma once
// Per-room memory of the AI tools' conversations and of the models the engines reported, in
// three small JSON files under ~/.vontari:
//   provider_sessions.json     "<provider>:<room>" -> the tool's session / thread id
//   observed_models.json       "<provider>" and "<provider>:<room>" -> last reported model
//   antigravity_sessions.json  "cli:<room>" (and "app:<room>", only ever removed) -> id
// The rooms "test" (dashboard console) and "local" (terminal run) never get per-room entries.
//
// Everything is best effort: a missing, unreadable or corrupt file reads as empty and is
// replaced by the next store; write failures are silent. Each file's read-modify-write cycle is
// serialised by a process-wide lock, and the file is replaced atomically and privately. The
// asynchronous operations do their file work off the I/O threads.

#include "util/async.hpp"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vrr::providers {

// One JSON object of strings in one file, read and rewritten whole under its lock.
class JsonMapFile {
 public:
  using Map = std::map<std::string, std::string>;

  explicit JsonMapFile(std::filesystem::path path) : path_(std::move(path)) {}

  // Missing, unreadable, not an object, or holding a non-string value: empty.
  static Map parse(std::string_view text);
  Map load() const;
  // Two-space indented; parent folders are created; errors are ignored.
  void write(const Map& map) const;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The files' locations. Sessions and models live under HOME (else USERPROFILE, else "."); the
// Antigravity file under USERPROFILE first, then HOME, then ".".
std::filesystem::path provider_sessions_path();
std::filesystem::path observed_models_path();
std::filesystem::path antigravity_sessions_path();

// True for the rooms that never get per-room entries ("test", "local").
bool is_unstored_room(std::string_view room);

// ---- synchronous forms (file work in the calling thread; used by the async ones) ----
namespace sync {
std::optional<std::string> load_provider_session(std::string_view provider, std::string_view room);
void save_provider_session(std::string_view provider, std::string_view room, std::string_view id);
void remove_provider_session(std::string_view provider, std::string_view room);
void record_observed_model(std::string_view provider, std::string_view room,
                           std::string_view model);
std::optional<std::string> load_observed_model(std::string_view provider, std::string_view room);
std::optional<std::string> load_antigravity_cli_session(std::string_view room);
void store_antigravity_cli_session(std::string_view room, std::string_view id);
void remove_antigravity_session(std::string_view key);
void clear_antigravity_room_session(std::string_view room);
void clear_all_provider_sessions_for_room(std::string_view room);
}  // namespace sync

// ---- provider sessions ----
// Nothing for "test"/"local" and blank rooms; the stored id trimmed, nothing when blank.
Task<std::optional<std::string>> load_provider_session(std::string provider, std::string room);
// Ignored for "test"/"local" and blank ids; stores the trimmed id.
Task<void> save_provider_session(std::string provider, std::string room, std::string id);
// Rewrites the file only when the key was present.
Task<void> remove_provider_session(std::string provider, std::string room);

// ---- observed models ----
// Ignores blank models. The provider is canonicalised when it is a known engine name. Sets the
// engine-wide key and, for a real room, "<provider>:<room>".
Task<void> record_observed_model(std::string provider, std::string room, std::string model);
// The room's model when there is one (real rooms only), else the engine-wide one.
Task<std::optional<std::string>> load_observed_model(std::string provider, std::string room);

// ---- Antigravity conversations ----
namespace antigravity_store {
// "cli:<room>", trimmed; nothing when blank or missing. Callers skip "test"/"local".
Task<std::optional<std::string>> load_cli_session(std::string room);
// Sets "cli:<room>" to the trimmed id.
Task<void> store_cli_session(std::string room, std::string id);
// Removes a key; rewrites only when it was present.
Task<void> remove_session(std::string key);
// Removes "app:<room>" then "cli:<room>".
Task<void> clear_room_session(std::string room);
}  // namespace antigravity_store

// Room reset: the Antigravity keys, every "...:<room>" session key and (for a non-blank room)
// every "...:<room>" model key; engine-wide models stay.
Task<void> clear_all_provider_sessions_for_room(std::string room);

}  // namespace vrr::providers
