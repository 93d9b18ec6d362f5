/*
 * Checks that the style helpers wrap text in ANSI codes, or return it bare when the shared switch
 * is off or no colour is asked for.
 */
#include "i18n/style.hpp"

#include <gtest/gtest.h>

namespace vrr::style {
namespace {

TEST(Style, PaintsOnlyWhenEnabled) {
  set_enabled(true);
  EXPECT_EQ(green("ok"), "\x1b[32mok\x1b[0m");
  EXPECT_EQ(bold("H"), "\x1b[1mH\x1b[0m");
  EXPECT_EQ(paint("v", Color::Cyan, true), "\x1b[1;36mv\x1b[0m");
  EXPECT_EQ(paint("p", Color::None), "p");
  set_enabled(false);
  EXPECT_EQ(red("x"), "x");
  EXPECT_EQ(paint("v", Color::Cyan, true), "v");
}

}  // namespace
}  // namespace vrr::style
