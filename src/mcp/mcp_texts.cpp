#include "mcp/mcp_texts.hpp"

namespace vrr::mcp {

std::string workspace_skip_note(std::string_view label, WorkspaceRefusal why) {
  std::string reason = why == WorkspaceRefusal::LinksOutside ? "it links outside the working folder"
                                                             : "the file is not owned by you";
  return std::string(kSkipNoteMark) + std::string(label) + ": skipped, " + reason;
}

}  // namespace vrr::mcp
