#pragma once
// Unicode-aware text helpers for what people type in chat and what models answer: white space
// as Unicode defines it (no-break spaces, the U+2000 block, ideographic space...) and full
// lower-casing independent of the process locale.

#include <cstddef>
#include <string>
#include <string_view>

namespace vrr {

// Trims Unicode white space from both ends.
std::string_view trim_unicode(std::string_view text);
// Drops leading Unicode white space.
std::string_view trim_unicode_start(std::string_view text);
// Byte position of the first white-space code point at or after `from`, or npos.
std::size_t find_unicode_space(std::string_view text, std::size_t from = 0);
// Full Unicode lower case ("SIFIRLA" -> "sifirla", "KLASÖR" -> "klasör").
std::string lower_unicode(std::string_view text);

}  // namespace vrr
