#include "i18n/unicode_text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace vrr {
namespace {

// The code point at `pos` and the position after it (an invalid sequence counts as one
// non-space code point).
std::pair<UChar32, std::size_t> next_code_point(std::string_view s, std::size_t pos) {
  auto i = static_cast<int32_t>(pos);
  UChar32 c = 0;
  U8_NEXT(s.data(), i, static_cast<int32_t>(s.size()), c);
  return {c, static_cast<std::size_t>(i)};
}

bool is_space(UChar32 c) {
  return c >= 0 && u_isUWhiteSpace(c);
}

}  // namespace

std::string_view trim_unicode_start(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto [c, next] = next_code_point(text, pos);
    if (!is_space(c)) break;
    pos = next;
  }
  return text.substr(pos);
}

std::string_view trim_unicode(std::string_view text) {
  text = trim_unicode_start(text);
  // Walk forward remembering where the last non-space code point ended: UTF-8 cannot be
  // decoded backwards without knowing where a sequence starts.
  std::size_t end = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    auto [c, next] = next_code_point(text, pos);
    if (!is_space(c)) end = next;
    pos = next;
  }
  return text.substr(0, end);
}

std::size_t find_unicode_space(std::string_view text, std::size_t from) {
  std::size_t pos = from;
  while (pos < text.size()) {
    auto [c, next] = next_code_point(text, pos);
    if (is_space(c)) return pos;
    pos = next;
  }
  return std::string_view::npos;
}

std::string lower_unicode(std::string_view text) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace vrr
