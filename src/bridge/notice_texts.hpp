#pragma once
// Short notices the bridge posts instead of an answer or in front of one: the refusal a
// stranger gets, and the line that opens an answer prepared again after a restart.

#include "i18n/lang.hpp"

#include <string>

namespace vrr::bridge {

// Said to someone the allow list leaves out.
std::string stranger_refusal_text(Lang lang);

// The line a re-run answer begins with when its first run was cut off by a restart.
std::string interrupted_line(Lang lang);

}  // namespace vrr::bridge
