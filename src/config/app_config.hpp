#pragma once
// The effective configuration of the runner, assembled from the environment (after merging a
// `.env` file), the stored credentials file and built-in defaults.

#include "i18n/lang.hpp"
#include "util/error.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vrr {

// The service's public API base URL.
std::string default_base_url();

// The record of ~/.vontari/credentials.json.
struct StoredCredentials {
  std::optional<std::string> email;
  std::optional<std::string> api_key;
  std::optional<std::string> api_secret;
  std::optional<std::string> api_base_url;
  std::string token;
  std::optional<std::string> user_id;
  std::optional<std::string> user_name;
  std::optional<std::string> user_nickname;
  std::optional<std::string> default_provider;
  std::optional<std::string> default_model;
  std::optional<std::string> workspace_dir;
  std::optional<std::string> language;
  std::optional<std::string> local_api_url;
  std::optional<std::string> local_api_key;
  std::vector<std::string> allowed_shell_user_ids;
  // Who may make the assistant run anything; empty: everyone in its rooms.
  std::vector<std::string> allowed_user_ids;
  std::optional<std::uint8_t> proactive_summary_hour;
  std::optional<std::string> proactive_target_user_id;
  bool sync_mcp = true;

  static StoredCredentials empty(std::string token);
  // Parses the file content; nothing when it is not a valid record.
  static std::optional<StoredCredentials> parse(std::string_view json_text);
  // The 19-member document, 2-space indented.
  std::string to_json() const;

  bool operator==(const StoredCredentials&) const = default;
};

// A room's own engine, model, language and working folder.
struct RoomOverride {
  std::optional<std::string> provider;
  std::optional<std::string> model;
  std::optional<std::string> language;
  std::optional<std::string> workspace_dir;

  bool is_empty() const { return !provider && !model && !language && !workspace_dir; }
  bool operator==(const RoomOverride&) const = default;
};

using RoomOverrides = std::map<std::string, RoomOverride>;

struct DeviceIdentity {
  std::string id;
  std::string name;
};

struct AppConfig {
  std::string api_url = default_base_url();
  // An engine name as configured; the default is the default engine's id (kDefaultEngine).
  std::string provider = "antigravity";
  std::string local_api_url = "http://127.0.0.1:11434/v1";
  std::string watch_label = "cli";
  std::vector<std::string> allowed_shell_user_ids;
  // Who may make the assistant run anything; empty: everyone in its rooms.
  std::vector<std::string> allowed_user_ids;
  std::optional<std::string> email;
  std::optional<std::string> password;
  std::optional<std::string> api_key;
  std::optional<std::string> api_secret;
  std::optional<std::string> token;
  std::optional<std::string> user_id;
  std::optional<std::string> user_name;
  std::optional<std::string> user_nickname;
  std::optional<std::string> model;
  std::optional<std::string> workspace_dir;
  std::optional<std::string> language;
  std::optional<std::string> local_api_key;
  std::optional<std::string> proactive_target_user_id;
  std::optional<std::uint8_t> proactive_summary_hour;
  bool auto_approve_shell = false;
  bool sync_mcp = true;

  // Environment (after `.env`), then credentials.json, then defaults; a language held by
  // hold_language() over all of them. Never fails.
  static AppConfig load();
  // A language chosen in this running process (the dashboard's choice; nothing for the
  // system's): it holds for every later load() of the process, over VONTARI_LANG too, as an
  // engine given on the command line holds over reloads.
  static void hold_language(std::optional<std::string> language);
  // A variable's value when it is set with valid text.
  using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;
  // The environment pass and the credentials pass of load(), over the given sources.
  static AppConfig from_sources(const EnvLookup& env,
                                const std::optional<StoredCredentials>& stored);

  static std::optional<StoredCredentials> load_stored_credentials();
  static std::filesystem::path credentials_path();
  static std::optional<std::filesystem::file_time_type> credentials_mtime();
  static Status save_credentials(const std::optional<std::string>& email,
                                 const std::optional<std::string>& api_key,
                                 const std::optional<std::string>& api_secret,
                                 const std::string& token,
                                 const std::optional<std::string>& user_id,
                                 const std::optional<std::string>& user_name,
                                 const std::optional<std::string>& api_base_url);
  static void clear_credentials();
  static Status save_provider(const std::string& provider);
  static Status save_model(const std::optional<std::string>& model);
  static Status save_language(const std::optional<std::string>& language);
  // Who may make the assistant run anything (empty: everyone).
  static Status save_allowed_users(const std::vector<std::string>& ids);
  // A comma-separated list of ids, trimmed, without empty pieces.
  static std::vector<std::string> parse_id_list(std::string_view text);
  static Status save_runner_settings(const std::optional<std::string>& model,
                                     const std::optional<std::string>& workspace_dir,
                                     const std::optional<std::string>& local_api_url,
                                     const std::optional<std::string>& local_api_key);

  static std::optional<std::string> normalize_workspace_path(std::string_view text);
  // HOME, else USERPROFILE, trimmed; "." when empty or unset.
  static std::filesystem::path user_home_dir();

  Lang resolved_language() const;
  static DeviceIdentity resolve_device_identity();

  // Room overrides (~/.vontari/room_overrides.json).
  static std::filesystem::path room_overrides_path();
  static RoomOverrides load_all_room_overrides();
  static std::optional<RoomOverride> load_room_override(std::string_view room_id);
  static Status write_all_room_overrides(const RoomOverrides& overrides);
  // True when a model override of the room was removed.
  static Result<bool> save_room_provider(const std::string& room_id,
                                         const std::optional<std::string>& provider);
  static Status save_room_model(const std::string& room_id,
                                const std::optional<std::string>& model);
  static Status save_room_language(const std::string& room_id,
                                   const std::optional<std::string>& language);
  static Status save_room_workspace(const std::string& room_id,
                                    const std::optional<std::string>& workspace_dir);
};

// The runner's own folder: HOME, else USERPROFILE, else ".", then ".vontari" (values as they
// are). Credentials, room overrides, the device id and the engine stores live here.
std::filesystem::path vontari_dir();

}  // namespace vrr
