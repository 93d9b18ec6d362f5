/*
 * Turns the environment and the current folder into the list of settings files to update. The
 * process state is gathered first into one value, and the list is then computed from that value by
 * joining paths alone, so equal locations give equal lists.
 */
#include "mcp/targets.hpp"

#include "util/env.hpp"

namespace vrr::mcp {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> folder_from_env(std::string_view name) {
  if (auto value = get_env_trimmed(name)) return fs::path(*value);
  return std::nullopt;
}

}  // namespace

fs::path get_home_dir() {
  // An empty variable names no folder (it would put the files in the current one).
  for (const char* name : {"USERPROFILE", "HOME"}) {
    if (auto value = get_env(name); value && !value->empty()) return *value;
  }
  return ".";
}

McpLocations McpLocations::from_process() {
  McpLocations where;
  where.home = get_home_dir();
  // The error-code form keeps a current folder that has been removed from throwing; "." then
  // leaves the workspace paths relative.
  std::error_code ec;
  where.cwd = fs::current_path(ec);
  if (ec) where.cwd = ".";
  where.antigravity_dir = folder_from_env("ANTIGRAVITY_APP_DATA_DIR");
  where.claude_dir = folder_from_env("CLAUDE_CONFIG_DIR");
  where.codex_home = folder_from_env("CODEX_HOME");
  return where;
}

fs::path McpLocations::codex_dir() const {
  return codex_home ? *codex_home : home / ".codex";
}

std::vector<McpTarget> mcp_targets(const McpLocations& where) {
  const fs::path antigravity =
      where.antigravity_dir ? *where.antigravity_dir : where.home / ".gemini" / "antigravity";
  // With CLAUDE_CONFIG_DIR set to /c the two files are /c/.claude.json and /c/mcp.json, side by
  // side; by default only the second sits inside `.claude`.
  const fs::path claude_json =
      where.claude_dir ? *where.claude_dir / ".claude.json" : where.home / ".claude.json";
  const fs::path claude_mcp =
      where.claude_dir ? *where.claude_dir / "mcp.json" : where.home / ".claude" / "mcp.json";
  using enum EntryStyle;
  // The labels are fixed text and show the default paths even when a variable has moved the
  // folder. The global Antigravity file stays under home regardless of `antigravity_dir`. The
  // final flag is false for the two files below the current folder, so a project without them does
  // not gain them.
  return {
      {"Antigravity (~/.gemini/antigravity/mcp_config.json)", antigravity / "mcp_config.json",
       TargetFormat::Json, "vontari-mcp", Antigravity, true},
      {"Antigravity Global (~/.gemini/config/mcp_config.json)",
       where.home / ".gemini" / "config" / "mcp_config.json", TargetFormat::Json, "vontari-mcp",
       Antigravity, true},
      {"Claude Code (~/.claude.json)", claude_json, TargetFormat::Json, "vontari", Claude, true},
      {"Claude Code (~/.claude/mcp.json)", claude_mcp, TargetFormat::Json, "vontari", Claude, true},
      {"Claude Code Workspace (.mcp.json)", where.cwd / ".mcp.json", TargetFormat::Json, "vontari",
       Claude, false},
      {"Workspace Agents (.agents/mcp_config.json)", where.cwd / ".agents" / "mcp_config.json",
       TargetFormat::Json, "vontari-mcp", Antigravity, false},
      {"OpenAI Codex (~/.codex/config.toml)", where.codex_dir() / "config.toml", TargetFormat::Toml,
       "vontari", Claude, true},
  };
}

}  // namespace vrr::mcp
