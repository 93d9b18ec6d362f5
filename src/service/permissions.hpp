#pragma once
// The process's working folder and the access checks the dashboard shows.

#include "service/workspace_check.hpp"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vrr::service {

struct SystemPermissionStatus {
  std::string os;  // "linux"
  bool ok = true;
  bool is_macos_tcc_issue = false;
  std::vector<std::string> blocked_paths;
  std::string executable_path;  // empty when unknown
  std::string current_working_dir;
  std::optional<WorkspaceCheckStatus> workspace_status;
};

// The platform name of this build ("linux").
std::string_view platform_os_name();

SystemPermissionStatus check_permissions(const std::optional<std::string>& workspace_dir);

// The records as JSON objects (members sorted by key, as the dashboard writes them).
nlohmann::json to_json(const WorkspaceCheckStatus& status);
nlohmann::json to_json(const SystemPermissionStatus& status);

// Whether a folder is one the process should not run in: the file system's root, or a Windows
// system folder (autostarted programs start there).
bool is_unsafe_process_dir(const std::filesystem::path& dir);

// Moves into the workspace when it is a listable folder; else keeps a current folder that is
// listable and safe; else moves into the user's home folder. Failures are ignored.
void ensure_safe_process_cwd(const std::optional<std::string>& workspace_dir);

}  // namespace vrr::service
