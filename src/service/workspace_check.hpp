#pragma once
// Whether a working folder can be used: exists, is a folder, and its entries can be listed.

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace vrr::service {

struct WorkspaceCheckStatus {
  std::string path;  // the checked folder
  bool exists = false;
  bool is_dir = false;
  bool readable = false;
  bool permission_denied = false;
  std::optional<std::string> error;
  bool operator==(const WorkspaceCheckStatus&) const = default;
};

// Normalises the folder text first (taken trimmed when normalisation yields nothing).
WorkspaceCheckStatus check_workspace_path(std::string_view folder);

// Whether a failed listing was refused by the system (EPERM or EACCES).
bool is_access_denial(const std::error_code& ec);

}  // namespace vrr::service
