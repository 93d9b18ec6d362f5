#pragma once
// The runner's entry in an AI tool's JSON settings (`mcpServers.<name>`), and the clean-up
// of the entry that earlier versions left in the Codex folder.

#include "mcp/mcp_entry.hpp"
#include "mcp/targets.hpp"
#include "util/error.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vrr::mcp {

// The document with `mcpServers.<entry_name>` set to the entry (replacing an earlier value
// whole, keeping every other member), as two-space indented JSON with its keys in ascending
// order and no final line break. `existing` is the file's text (nothing when there is no
// file; empty or blank text counts as an empty object). Fails for text that is not JSON or
// whose top level is not an object; `source` names the file in those errors.
Result<std::string> with_mcp_json_entry(const std::optional<std::string>& existing,
                                        std::string_view entry_name, EntryStyle style,
                                        const McpEntry& entry, std::string_view source = "");

// Writes the entry into the file when its text changes (creating the file when it is missing
// and `create_if_missing`). A file that is absent and may not be created, unreadable or not a
// JSON object is left as it is and reported as an error.
Status update_mcp_config_file(const std::filesystem::path& file, std::string_view entry_name,
                              EntryStyle style, const McpEntry& entry, bool create_if_missing);

// What becomes of the legacy Codex `mcp.json`.
struct LegacyCleanup {
  enum class Action { Keep, Delete, Rewrite } action = Action::Keep;
  std::string text;  // for Rewrite
};
LegacyCleanup legacy_codex_cleanup(std::string_view text);

// Applies the clean-up to `<codex folder>/mcp.json`; every failure is ignored.
void remove_legacy_codex_entry(const std::filesystem::path& codex_dir);

// Reads a tool's file: nothing when it does not exist, an error when it exists and cannot be
// read (so that it is never taken for an absent file and overwritten).
Result<std::optional<std::string>> read_tool_file(const std::filesystem::path& file);

}  // namespace vrr::mcp
