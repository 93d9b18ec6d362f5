#include "util/redact.hpp"

#include "lib_src/fmt.hpp"

namespace vrr {

std::string strip_url_credentials(std::string_view text) {
  static constexpr std::string_view kSep = "://";
  // Where an authority ends: its path, query or fragment, or the end of the word.
  static constexpr std::string_view kAuthorityEnd = "/?#\\ \t\r\n\"'<>()[]{}`,;";
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  for (;;) {
    std::size_t sep = text.find(kSep, pos);
    if (sep == std::string_view::npos) break;
    const std::size_t start = sep + kSep.size();
    std::size_t end = text.find_first_of(kAuthorityEnd, start);
    if (end == std::string_view::npos) end = text.size();
    const std::size_t at = text.substr(start, end - start).rfind('@');
    out.append(text.substr(pos, start - pos));
    if (at != std::string_view::npos) {
      out.append("***");
      pos = start + at;
    } else {
      pos = start;
    }
  }
  out.append(text.substr(pos));
  return out;
}

std::string escape_control_chars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += fmt::format("\\x{:02x}", c);
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[i + 1]));
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace vrr
