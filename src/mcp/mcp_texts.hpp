#pragma once
// The notes the MCP sync reports for a settings file it left alone, in place of the file's
// label.

#include "mcp/workspace_file.hpp"

#include <string>
#include <string_view>

namespace vrr::mcp {

// Every note starts with this mark, which no label does.
inline constexpr std::string_view kSkipNoteMark = "⚠️ ";
// "⚠️ <label>: skipped, <why>"
std::string workspace_skip_note(std::string_view label, WorkspaceRefusal why);

}  // namespace vrr::mcp
