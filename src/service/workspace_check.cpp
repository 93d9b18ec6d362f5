// Placeholder until the workspace check lands.
#include "service/workspace_check.hpp"

namespace vrr::service {

WorkspaceCheckStatus check_workspace_path(std::string_view folder) {
  WorkspaceCheckStatus s;
  s.path = std::string(folder);
  s.error = "Path does not exist";
  return s;
}

}  // namespace vrr::service
