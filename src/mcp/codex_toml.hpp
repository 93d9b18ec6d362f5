#pragma once
// The runner's entry in the Codex settings (`config.toml`): the table `mcp_servers.vontari`
// with the MCP address and an inline table of the two headers.
//
// Codex and its users own the rest of that file, so the edit is made on the text: the
// statements that define `mcp_servers.vontari` (its header and keys, its sub-tables such as
// `[mcp_servers.vontari.env]`, dotted keys like `vontari.url = ...` under `[mcp_servers]` or
// `mcp_servers.vontari.url = ...` at the top, an inline `vontari = { ... }`) are cut out
// whole, and the new table takes the place of the first header that defined it, or goes at
// the end of the file after a blank line. Every other byte (comments, blank lines, order,
// other tables, line endings) stays as it was. When `mcp_servers` exists but is no table
// (a plain value or an array of tables) it is replaced the same way. An inline
// `mcp_servers = { ... }` line is replaced by a standard `[mcp_servers]` table at the end of
// the file holding its other members, followed by the entry.
//
// The text is parsed before and after the edit; the result must hold exactly the new entry
// and, apart from it, the same data as before, or the edit is refused.

#include "mcp/mcp_entry.hpp"
#include "util/error.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace vrr::mcp {

// The TOML text with the entry set; an error for text that is not TOML (its message starts
// with `source` and " geçerli bir TOML dosyası değil: ") or that cannot be edited safely.
Result<std::string> with_codex_mcp_entry(std::string_view toml_text, const McpEntry& entry,
                                         std::string_view source = "config.toml");

// Writes the entry into the Codex `config.toml` when its text changes, creating the file
// and its folders when missing. Files that cannot be read or edited are left untouched.
Status update_codex_config_file(const std::filesystem::path& file, const McpEntry& entry);

}  // namespace vrr::mcp
