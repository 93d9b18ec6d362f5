/*
 * Checks trimming, searching and lower-casing of UTF-8 text beyond ASCII. Inputs are spelled as
 * raw bytes where the exact encoding matters, and positions are byte offsets, not character
 * counts.
 */
#include "i18n/unicode_text.hpp"

#include <gtest/gtest.h>

namespace vrr {
namespace {

TEST(UnicodeText, TrimsUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string_view in, out;
  };
  for (const auto& c : {
           Case{"  plain  ", "plain"},
           Case{"\xC2\xA0 /dur \xE3\x80\x80", "/dur"},                // no-break and ideographic
           Case{"\xE2\x80\x83x y\xE2\x80\xAF", "x y"},                // em space, narrow no-break
           Case{"\xE2\x80\x8Bzero-width", "\xE2\x80\x8Bzero-width"},  // not white space
           Case{"\xFF bad", "\xFF bad"},                              // invalid byte is kept
           Case{" \t\n", ""},
       }) {
    EXPECT_EQ(trim_unicode(c.in), c.out) << c.in;
  }
  EXPECT_EQ(trim_unicode_start("\xC2\xA0/x "), "/x ");
}

TEST(UnicodeText, FindsTheFirstSpaceOfAnyKind) {
  // The letter ş takes two bytes, so "@ayşe" is six bytes long and the no-break space starts at
  // offset 6.
  EXPECT_EQ(find_unicode_space("@ayşe\xC2\xA0/dur"), 6u);
  EXPECT_EQ(find_unicode_space("a b c", 2), 3u);
  EXPECT_EQ(find_unicode_space("nospace"), std::string_view::npos);
}

TEST(UnicodeText, LowerCasesWithoutTheProcessLocale) {
  EXPECT_EQ(lower_unicode("KLASÖR SIFIRLA"), "klasör sifirla");
  EXPECT_EQ(lower_unicode("ÇĞİÖŞÜ"), "çği̇öşü");
}

}  // namespace
}  // namespace vrr
