#pragma once
// A settings file in the working folder (`.mcp.json`, `.agents/mcp_config.json`). The folder
// is often a cloned repository, so whoever wrote it chose what these paths are: a link may
// point anywhere and a file may belong to someone else. The entry carries the assistant's
// secret, so such a file only receives it when it is really the user's and stays inside the
// folder.

#include "mcp/mcp_entry.hpp"
#include "mcp/targets.hpp"
#include "util/error.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace vrr::mcp {

enum class WorkspaceRefusal { None, LinksOutside, NotOwned };

// Whether the file may receive the entry. `root` and `real` are the working folder and the
// file with every link resolved; `owner` is the file's owner (nothing when it is missing).
WorkspaceRefusal workspace_file_refusal(const std::filesystem::path& root,
                                        const std::filesystem::path& real,
                                        std::optional<unsigned> owner, unsigned user);

// The outcome of one workspace target.
struct WorkspaceUpdate {
  bool configured = false;
  std::optional<std::string> note;  // set when the file was refused (see mcp_texts)
};

// Writes the entry into an existing workspace file at its real place, owner-only; a missing
// file is left missing, a refused one untouched.
WorkspaceUpdate update_workspace_mcp_file(const std::filesystem::path& root,
                                          const McpTarget& target, const McpEntry& entry);

}  // namespace vrr::mcp
