#pragma once
// Terminal styling by role: headings bold, successes green, failures red, warnings yellow,
// values and links cyan (plus blue and magenta where a message asks for them). Styling is
// applied only when the output is a terminal and NO_COLOR is not set (CLICOLOR_FORCE forces
// it on), so redirected output stays plain text.

#include <string>
#include <string_view>

namespace vrr::style {

enum class Color { None, Red, Green, Yellow, Blue, Magenta, Cyan };

// Whether styles are written: decided once from NO_COLOR, CLICOLOR_FORCE and whether standard
// output is a terminal; tests may override it.
bool enabled();
void set_enabled(bool on);

// `text` wrapped in the escape codes of the style, or unchanged when styling is off.
std::string paint(std::string_view text, Color color, bool bold = false);

inline std::string bold(std::string_view t) {
  return paint(t, Color::None, true);
}
inline std::string red(std::string_view t) {
  return paint(t, Color::Red);
}
inline std::string green(std::string_view t) {
  return paint(t, Color::Green);
}
inline std::string yellow(std::string_view t) {
  return paint(t, Color::Yellow);
}
inline std::string blue(std::string_view t) {
  return paint(t, Color::Blue);
}
inline std::string magenta(std::string_view t) {
  return paint(t, Color::Magenta);
}
inline std::string cyan(std::string_view t) {
  return paint(t, Color::Cyan);
}

}  // namespace vrr::style
