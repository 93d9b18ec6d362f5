// Engines run in the process's folder by default and relative paths resolve against it, so an
// autostarted instance (which may start in "/") moves somewhere sensible first.
#include "service/permissions.hpp"

#include "config/app_config.hpp"
#include "platform/platform.hpp"
#include "util/strings.hpp"

#include <nlohmann/json.hpp>

#include <system_error>

namespace vrr::service {

namespace fs = std::filesystem;

std::string_view platform_os_name() {
  return "linux";
}

namespace {

// Opening an iterator is the real test: a folder can exist and still refuse to be read. The
// error_code overloads turn failures into false instead of exceptions.
bool listable_dir(const fs::path& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec) || ec) return false;
  fs::directory_iterator it(dir, ec);
  return !ec;
}

}  // namespace

// Collects the facts into one record. Without a workspace, or when normalising yields nothing,
// workspace_status stays empty and ok remains true.
SystemPermissionStatus check_permissions(const std::optional<std::string>& workspace_dir) {
  SystemPermissionStatus s;
  s.os = std::string(platform_os_name());
  if (auto exe = platform::executable_path()) s.executable_path = exe->string();
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  s.current_working_dir = ec ? "<unavailable: " + ec.message() + ">" : cwd.string();

  std::optional<std::string> workspace;
  if (workspace_dir) workspace = AppConfig::normalize_workspace_path(*workspace_dir);
  if (workspace) {
    s.workspace_status = check_workspace_path(*workspace);
    if (s.workspace_status->permission_denied) s.blocked_paths.push_back(s.workspace_status->path);
  }
  // A denied workspace fails through blocked_paths; any other reported error fails through the
  // second condition.
  s.ok = s.blocked_paths.empty() && !(s.workspace_status && s.workspace_status->error);
  return s;
}

nlohmann::json to_json(const WorkspaceCheckStatus& status) {
  nlohmann::json j;
  j["path"] = status.path;
  j["exists"] = status.exists;
  j["is_dir"] = status.is_dir;
  j["readable"] = status.readable;
  j["permission_denied"] = status.permission_denied;
  j["error"] = status.error ? nlohmann::json(*status.error) : nlohmann::json(nullptr);
  return j;
}

nlohmann::json to_json(const SystemPermissionStatus& status) {
  nlohmann::json j;
  j["os"] = status.os;
  j["ok"] = status.ok;
  j["is_macos_tcc_issue"] = status.is_macos_tcc_issue;
  j["blocked_paths"] = status.blocked_paths;
  j["executable_path"] = status.executable_path;
  j["current_working_dir"] = status.current_working_dir;
  // The member is present in any case, as null when no workspace was checked.
  j["workspace_status"] =
      status.workspace_status ? to_json(*status.workspace_status) : nlohmann::json(nullptr);
  return j;
}

bool is_unsafe_process_dir(const fs::path& dir) {
  std::string lower = to_lower_ascii(dir.string());
  // Searched in the lowercased path and at any position, so the drive letter and subfolders do not
  // matter.
  if (lower.find("\\windows\\system32") != std::string::npos ||
      lower.find("\\windows\\syswow64") != std::string::npos) {
    return true;
  }
  // Normalising first makes spellings such as "/usr/.." count as the root.
  return dir.lexically_normal() == fs::path("/");
}

void ensure_safe_process_cwd(const std::optional<std::string>& workspace_dir) {
  std::error_code ec;
  if (workspace_dir) {
    // A configured workspace takes precedence over the current folder and is not put through
    // is_unsafe_process_dir.
    if (auto ws = AppConfig::normalize_workspace_path(*workspace_dir); ws && listable_dir(*ws)) {
      fs::current_path(*ws, ec);
      return;
    }
  }
  fs::path cwd = fs::current_path(ec);
  // The error is checked first, because the path is empty when the current folder cannot be
  // determined. An instance started in "/" fails the last test and moves on to the home folder.
  if (!ec && listable_dir(cwd) && !is_unsafe_process_dir(cwd)) return;
  fs::path home = AppConfig::user_home_dir();
  if (fs::is_directory(home, ec)) fs::current_path(home, ec);
}

}  // namespace vrr::service
