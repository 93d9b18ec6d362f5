#pragma once
// What the setup wizard says at the terminal, styled, each piece with its line end. Pure text
// building: the wizard passes in what it found and chose.

#include "i18n/lang.hpp"
#include "providers/installer.hpp"

#include <string>
#include <string_view>

namespace vrr::app::texts {

// The title and the rule above the menu.
std::string wizard_header(Lang lang);
// " [1] <label, padded> [✅ Installed]"
std::string wizard_menu_line(std::string_view number, std::string_view label, bool installed,
                             Lang lang);
// The rule below the menu.
std::string wizard_menu_end();
// When none of the AI tools is installed.
std::string wizard_no_tool(Lang lang);
// The question for the menu choice, without a line end.
std::string_view wizard_choice_question(Lang lang);
std::string wizard_invalid_choice(Lang lang);
// The menu's last entry.
std::string_view shell_entry_label(Lang lang);

// The chosen tool is missing: the notice, and the question whether to install it (without a
// line end).
std::string wizard_tool_missing(std::string_view label, Lang lang);
std::string wizard_install_question(std::string_view command, Lang lang);
std::string wizard_install_start(std::string_view command, Lang lang);
// For standard output after a successful installation, for standard error after any other.
std::string wizard_install_done(const providers::CliInstallResult& result);
std::string wizard_install_failed(const providers::CliInstallResult& result);

std::string wizard_saved(std::string_view label, Lang lang);
// Before and during the MCP update: the heading (after an empty line), one line per file.
std::string wizard_mcp_heading(Lang lang);
std::string wizard_mcp_file(std::string_view path);

}  // namespace vrr::app::texts
