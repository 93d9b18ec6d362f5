#pragma once
// A bilingual text with values put in: the language's text is the format string, so each
// language may place the values where its grammar wants them.

#include "i18n/lang.hpp"
#include "lib_src/fmt.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace vrr {

template <class... Args>
std::string tr_format(Lang lang, std::string_view en, std::string_view tr_text, Args&&... args) {
  return fmt::format(fmt::runtime(tr(lang, en, tr_text)), std::forward<Args>(args)...);
}

}  // namespace vrr
