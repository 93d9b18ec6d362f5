#pragma once
// What the `bridge` command says at the terminal before it connects: the offer to run the setup
// wizard when the engine's tool is missing, and the banner with the settings it starts with.

#include "config/app_config.hpp"

#include <string>
#include <string_view>

namespace vrr::app::texts {

// The warning line (styled, without a line end) and the question, printed without a line end.
std::string missing_engine_warning(std::string_view engine, Lang lang);
std::string_view setup_question(Lang lang);

// The heading and the engine, watch label and service address, one per line.
std::string bridge_start_banner(const AppConfig& config);

}  // namespace vrr::app::texts
