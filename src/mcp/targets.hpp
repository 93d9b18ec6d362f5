#pragma once
// The AI tools' configuration files that carry the runner's MCP entry, in the order they are
// written, with the label reported for each.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vrr::mcp {

enum class TargetFormat { Json, Toml };

// How the entry looks inside a JSON file: Antigravity wants `serverUrl`, Claude Code
// `type` and `url`.
enum class EntryStyle { Antigravity, Claude };

struct McpTarget {
  std::string label;
  std::filesystem::path file;
  TargetFormat format = TargetFormat::Json;
  // The member of `mcpServers` (JSON); unused for the Codex file.
  std::string entry_name;
  EntryStyle style = EntryStyle::Claude;
  // Workspace files (in the working folder) are only updated, never created, and only when
  // they are the user's and inside that folder.
  bool create_if_missing = true;
};

// Everything the list depends on: the home and current folders and the folders the tools
// let users move their settings to (each already trimmed, nothing when unset or blank).
struct McpLocations {
  std::filesystem::path home;
  std::filesystem::path cwd;
  std::optional<std::filesystem::path> antigravity_dir;  // ANTIGRAVITY_APP_DATA_DIR
  std::optional<std::filesystem::path> claude_dir;       // CLAUDE_CONFIG_DIR
  std::optional<std::filesystem::path> codex_home;       // CODEX_HOME

  // From this process's environment and current folder.
  static McpLocations from_process();
  // The Codex folder: CODEX_HOME, else home/.codex.
  std::filesystem::path codex_dir() const;
};

// USERPROFILE, else HOME, else "." (an empty variable counts as unset).
std::filesystem::path get_home_dir();

// The seven targets in order.
std::vector<McpTarget> mcp_targets(const McpLocations& where);

}  // namespace vrr::mcp
