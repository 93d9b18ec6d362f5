// Working-folder check: the bridge, the chat commands and the dashboard all ask the same
// question before using a folder, so the answer is built in one place.
#include "service/workspace_check.hpp"

#include "config/app_config.hpp"
#include "util/strings.hpp"

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace vrr::service {

namespace fs = std::filesystem;

bool is_access_denial(const std::error_code& ec) {
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) return true;
  return ec.category() == std::system_category() && (ec.value() == EPERM || ec.value() == EACCES);
}

WorkspaceCheckStatus check_workspace_path(std::string_view folder) {
  WorkspaceCheckStatus s;
  s.path = AppConfig::normalize_workspace_path(folder).value_or(trim_copy(folder));

  std::error_code ec;
  const fs::file_status st = fs::status(fs::path(s.path), ec);
  if (ec || !fs::exists(st)) {
    s.error = "Path does not exist";
    return s;
  }
  s.exists = true;
  if (!fs::is_directory(st)) {
    s.error = "Path is not a directory";
    return s;
  }
  s.is_dir = true;

  // Opening the listing is what a run in this folder needs; reading one entry is not.
  fs::directory_iterator it(fs::path(s.path), ec);
  if (ec) {
    s.permission_denied = is_access_denial(ec);
    s.error = ec.message();
    return s;
  }
  s.readable = true;
  return s;
}

}  // namespace vrr::service
