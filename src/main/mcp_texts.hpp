#pragma once
// What the `mcp` command (also run after `login`) says while it writes the service's MCP entry
// into the AI tools' settings: styled lines, each with its line end.

#include "i18n/lang.hpp"

#include <string>
#include <string_view>

namespace vrr::app::texts {

// The configuration has no API key and secret to write.
std::string mcp_no_credentials(Lang lang);
std::string mcp_heading(Lang lang);
// A file now carrying the entry, and a file left alone (the note says why).
std::string mcp_configured(std::string_view label);
std::string mcp_skipped(std::string_view note);
// The closing line: whether any file was configured.
std::string mcp_summary(Lang lang, bool any_configured);

}  // namespace vrr::app::texts
