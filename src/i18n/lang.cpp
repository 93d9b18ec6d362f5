/*
 * Maps language text to a Lang, falling back to the environment when the text is absent or
 * unrecognised. parse_lang folds case and outer white space first, so its comparisons are against
 * lower-case spellings only. detect_system_lang puts one variable after another through the same
 * parser and stops at the first that names a language, so an unusable value does not end the
 * search.
 */
#include "i18n/lang.hpp"

#include "util/env.hpp"
#include "util/strings.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>

namespace vrr {
namespace {

// Full Unicode lower-casing, independent of the process locale, then Unicode white space
// trimmed from both ends. Returns the text and its length in code points.
std::pair<std::string, int32_t> fold(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale maps "I" to "i", so "INGILIZCE" matches; Turkish rules would give a dotless
  // letter and miss.
  u.toLower(icu::Locale::getRoot());
  int32_t start = 0;
  int32_t end = u.length();
  while (start < end && u_isUWhiteSpace(u.char32At(start))) start = u.moveIndex32(start, 1);
  while (end > start) {
    int32_t prev = u.moveIndex32(end, -1);
    if (!u_isUWhiteSpace(u.char32At(prev))) break;
    end = prev;
  }
  icu::UnicodeString trimmed(u, start, end - start);
  std::string out;
  trimmed.toUTF8String(out);
  return {out, trimmed.countChar32()};
}

// The separator is required: "tr-tr" and "en_us" pass, while "trk" does not.
bool has_region_prefix(const std::string& s, int32_t chars, std::string_view lang) {
  return chars >= 3 && s.size() >= 3 && s.compare(0, 2, lang) == 0 && (s[2] == '-' || s[2] == '_');
}

}  // namespace

std::string_view lang_code(Lang lang) {
  return lang == Lang::En ? "en" : "tr";
}

std::optional<Lang> parse_lang(std::string_view text) {
  auto [s, chars] = fold(text);
  if (s.empty()) return std::nullopt;
  if (s == "tr" || has_region_prefix(s, chars, "tr") || s == "turkce" || s == "turkish" ||
      s == "türkçe") {
    return Lang::Tr;
  }
  if (s == "en" || has_region_prefix(s, chars, "en") || s == "english" || s == "ingilizce") {
    return Lang::En;
  }
  return std::nullopt;
}

Lang detect_system_lang() {
  static constexpr std::array<std::string_view, 4> kVars{"VONTARI_LANG", "LC_ALL", "LC_MESSAGES",
                                                         "LANG"};
  for (auto name : kVars) {
    auto value = get_env(name);
    if (!value || !is_valid_utf8(*value)) continue;
    std::string_view v = *value;
    // "en_US.UTF-8" becomes "en_US" and gives En; "C.UTF-8" becomes "C", which is not recognised,
    // so the next variable is tried.
    v = v.substr(0, v.find('.'));
    if (auto lang = parse_lang(v)) return *lang;
  }
  return Lang::Tr;
}

Lang lang_from_opt(const std::optional<std::string>& text) {
  if (text) {
    if (auto lang = parse_lang(*text)) return *lang;
  }
  return detect_system_lang();
}

}  // namespace vrr
