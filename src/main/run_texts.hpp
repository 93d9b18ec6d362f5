#pragma once
// What the one-off run says at the terminal. Colours are the caller's choice per stream (the
// answer may go to a pipe while the errors stay on the terminal).

#include "i18n/lang.hpp"

#include <string>
#include <string_view>

namespace vrr::app::texts {

// The line before the engine runs.
std::string run_executing(std::string_view engine, bool color);
// The line (after an empty one) with the engine's own text of a failed run.
std::string run_failed(std::string_view content, bool color);
// The "not installed" report (written to standard error), for an engine name as typed.
std::string not_installed_report(std::string_view engine, Lang lang, bool color);

}  // namespace vrr::app::texts
