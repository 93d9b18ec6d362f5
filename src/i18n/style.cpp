/*
 * Decides whether output is styled and wraps text in terminal escape codes. The decision is kept
 * in one process-wide atomic, made on the first call that needs it; set_enabled fills it directly,
 * so no environment lookup follows.
 */
#include "i18n/style.hpp"

#include "util/env.hpp"

#include <unistd.h>

#include <atomic>

namespace vrr::style {
namespace {

int decide() {
  // Checked first, so it wins over NO_COLOR; an empty value or "0" leaves the choice to the later
  // tests.
  if (auto force = get_env("CLICOLOR_FORCE"); force && !force->empty() && *force != "0") return 1;
  if (auto no = get_env("NO_COLOR"); no && !no->empty()) return 0;
  return ::isatty(STDOUT_FILENO) ? 1 : 0;
}

// -1: not decided yet.
std::atomic<int> g_enabled{-1};

}  // namespace

bool enabled() {
  int v = g_enabled.load();
  if (v < 0) {
    v = decide();
    g_enabled.store(v);
  }
  return v == 1;
}

void set_enabled(bool on) {
  g_enabled.store(on ? 1 : 0);
}

std::string paint(std::string_view text, Color color, bool bold) {
  if (!enabled() || (color == Color::None && !bold)) return std::string(text);
  std::string codes;
  if (bold) codes = "1";
  int c = 0;
  switch (color) {
    case Color::Red:
      c = 31;
      break;
    case Color::Green:
      c = 32;
      break;
    case Color::Yellow:
      c = 33;
      break;
    case Color::Blue:
      c = 34;
      break;
    case Color::Magenta:
      c = 35;
      break;
    case Color::Cyan:
      c = 36;
      break;
    case Color::None:
      break;
  }
  // Bold red builds "1;31"; red alone builds "31" with no separator.
  if (c != 0) codes += (codes.empty() ? "" : ";") + std::to_string(c);
  return "\x1b[" + codes + "m" + std::string(text) + "\x1b[0m";
}

}  // namespace vrr::style
