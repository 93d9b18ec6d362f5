#pragma once
// A table of texts checked in both languages: each case builds its text from the language and
// names what English and Turkish readers get.

#include "i18n/lang.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>

namespace vrr::test {

struct BilingualCase {
  std::function<std::string(Lang)> text;
  std::string en;
  std::string tr;
};

inline void expect_bilingual(std::span<const BilingualCase> cases) {
  for (const BilingualCase& c : cases) {
    SCOPED_TRACE(c.en);
    EXPECT_EQ(c.text(Lang::En), c.en);
    EXPECT_EQ(c.text(Lang::Tr), c.tr);
  }
}

}  // namespace vrr::test
