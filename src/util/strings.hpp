#pragma once
// Small text helpers shared across modules.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrr {

// Trims Unicode-agnostic white space (ASCII space, tab, CR, LF, VT, FF).
std::string_view trim(std::string_view s);
// `s` without its trailing white space.
std::string_view trim_end(std::string_view s);
std::string trim_copy(std::string_view s);
std::string to_lower_ascii(std::string_view s);
bool iequals_ascii(std::string_view a, std::string_view b);
bool starts_with_icase(std::string_view s, std::string_view prefix);
bool is_blank(std::string_view s);
std::vector<std::string> split(std::string_view s, char sep);
// Replaces invalid UTF-8 sequences with U+FFFD, as a lenient decoder would.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// Appends the code point's UTF-8 encoding.
void append_utf8(std::string& out, char32_t cp);

// The number of characters (code points) of UTF-8 text.
std::size_t utf8_length(std::string_view text);
// The first `chars` characters (code points) of UTF-8 text, never cut inside one.
std::string_view utf8_prefix(std::string_view text, std::size_t chars);

// Bytes as lower-case hexadecimal, two digits each (digests, random tokens).
std::string hex_lower(const unsigned char* bytes, std::size_t size);

// "%XX" sequences decoded to their bytes; anything else (a stray "%") kept as written.
std::string percent_decode(std::string_view text);

// A trimmed, non-empty copy of an optional text, or nothing.
std::optional<std::string> non_blank(const std::optional<std::string>& s);

}  // namespace vrr
