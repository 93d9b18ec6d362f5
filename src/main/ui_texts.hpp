#pragma once
// What the `ui` command says at the terminal: when its port is taken, and when no AI tool is
// installed. Styled lines, each with its line end.

#include "i18n/lang.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace vrr::app::texts {

// This user's dashboard already serves the port: it is opened instead.
std::string ui_already_running(Lang lang, std::string_view url);
// Another program holds the port: the address is opened without the access token.
std::string ui_port_taken(Lang lang, std::uint16_t port, std::string_view url);
std::string ui_no_ai_tool(Lang lang);

}  // namespace vrr::app::texts
