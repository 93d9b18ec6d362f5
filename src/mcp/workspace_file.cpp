#include "mcp/workspace_file.hpp"

#include "mcp/json_config.hpp"
#include "mcp/mcp_texts.hpp"
#include "util/files.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace vrr::mcp {

namespace fs = std::filesystem;

namespace {

// Where writing to `path` would land, following links even when the last one dangles (the
// standard library's canonical forms stop at a missing target and would call the link itself
// the place).
fs::path real_path(const fs::path& path) {
  fs::path at = real_folder(path.parent_path()) / path.filename();
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(at, ec))) return at;
    fs::path to = fs::read_symlink(at, ec);
    if (ec) return at;
    to = to.is_absolute() ? to : at.parent_path() / to;
    at = real_folder(to.parent_path()) / to.filename();
  }
  return at;
}

}  // namespace

WorkspaceRefusal workspace_file_refusal(const fs::path& root, const fs::path& real,
                                        std::optional<unsigned> owner, unsigned user) {
  if (!path_is_within(root, real)) return WorkspaceRefusal::LinksOutside;
  if (owner && *owner != user) return WorkspaceRefusal::NotOwned;
  return WorkspaceRefusal::None;
}

WorkspaceUpdate update_workspace_mcp_file(const fs::path& root, const McpTarget& target,
                                          const McpEntry& entry) {
  std::error_code ec;
  // A dangling link counts as present: it is the link that decides, not what it names.
  if (!fs::exists(fs::symlink_status(target.file, ec))) return {};
  const fs::path real = real_path(target.file);
  struct stat st {};
  std::optional<unsigned> owner;
  if (::stat(real.c_str(), &st) == 0) owner = st.st_uid;
  WorkspaceRefusal why =
      workspace_file_refusal(real_folder(root), real, owner, static_cast<unsigned>(::geteuid()));
  if (why != WorkspaceRefusal::None) return {false, workspace_skip_note(target.label, why)};
  if (!owner) return {};

  auto existing = read_tool_file(real);
  if (!existing || !*existing) return {};
  auto text =
      with_mcp_json_entry(*existing, target.entry_name, target.style, entry, target.file.string());
  if (!text) return {};
  if (**existing == *text && (st.st_mode & 077) == 0) return {true, std::nullopt};
  // A new file beside the old one, owner-only, renamed over it: the secret never sits in a
  // file others may read, and whatever was at that name is replaced, not written through.
  return {static_cast<bool>(write_file_atomic(real, *text)), std::nullopt};
}

}  // namespace vrr::mcp
