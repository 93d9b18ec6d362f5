/*
 * Checks how a language is chosen: parse_lang turns one string into an optional Lang,
 * detect_system_lang walks the environment variables and falls back to Turkish, and lang_from_opt
 * tries a given text before that walk. The fixture clears the four variables before each of its
 * tests, so the results do not depend on the locale of the machine running them.
 */
#include "i18n/lang.hpp"

#include "config/env_guard.hpp"

#include <gtest/gtest.h>

namespace vrr {
namespace {

using testing::EnvGuard;

TEST(ParseLang, RecognisesCodesRegionsAndNames) {
  struct Case {
    const char* text;
    std::optional<Lang> want;
  };
  const Case cases[] = {
      {"tr", Lang::Tr},
      {"  EN_us  ", Lang::En},
      {"tr-TR", Lang::Tr},
      {"tr_", Lang::Tr},  // three characters are enough
      {"en-", Lang::En},
      {"Türkçe", Lang::Tr},
      {"TÜRKÇE", Lang::Tr},  // full Unicode lower-casing
      {"turkce", Lang::Tr},
      {"Turkish", Lang::Tr},
      {"ENGLISH", Lang::En},
      {"İngilizce", std::nullopt},  // dotted capital I lower-cases to i + combining dot
      {"ingilizce", Lang::En},
      {"\u00a0en\u2003", Lang::En},  // Unicode white space is trimmed too
      {"t", std::nullopt},
      {"tr x", std::nullopt},
      {"trx", std::nullopt},
      {"french", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_lang(c.text), c.want) << "'" << c.text << "'";
  }
}

class DetectSystemLang : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"VONTARI_LANG", "LC_ALL", "LC_MESSAGES", "LANG"}) env.unset(v);
  }
  EnvGuard env;
};

TEST_F(DetectSystemLang, DefaultsToTurkish) {
  EXPECT_EQ(detect_system_lang(), Lang::Tr);
}

TEST_F(DetectSystemLang, CutsTheEncodingOff) {
  env.set("LANG", "en_US.UTF-8");
  EXPECT_EQ(detect_system_lang(), Lang::En);
}

TEST_F(DetectSystemLang, SkipsUnrecognisedValuesInOrder) {
  env.set("VONTARI_LANG", "klingon");
  env.set("LC_ALL", "C");
  env.set("LANG", "en_US");
  EXPECT_EQ(detect_system_lang(), Lang::En);
  // LANG still says en_US here, so getting Tr shows that LC_MESSAGES is consulted before LANG. The
  // "klingon" and "C" values set above are passed over rather than ending the search.
  env.set("LC_MESSAGES", "tr_TR.UTF-8");
  EXPECT_EQ(detect_system_lang(), Lang::Tr);
  env.set("VONTARI_LANG", "english");
  EXPECT_EQ(detect_system_lang(), Lang::En);
}

TEST_F(DetectSystemLang, FromOptPrefersARecognisedText) {
  env.set("LANG", "en_US.UTF-8");
  EXPECT_EQ(lang_from_opt(std::string("tr")), Lang::Tr);
  // An unrecognised text counts the same as no text: both fall through to LANG, whose en_US gives
  // En instead of the Turkish default.
  EXPECT_EQ(lang_from_opt(std::string("??")), Lang::En);
  EXPECT_EQ(lang_from_opt(std::nullopt), Lang::En);
}

TEST(LangText, CodesAndVariantChoice) {
  EXPECT_EQ(lang_code(Lang::Tr), "tr");
  EXPECT_EQ(lang_code(Lang::En), "en");
  EXPECT_EQ(tr(Lang::En, "Yes", "Evet"), "Yes");
  EXPECT_EQ(tr(Lang::Tr, "Yes", "Evet"), "Evet");
}

}  // namespace
}  // namespace vrr
