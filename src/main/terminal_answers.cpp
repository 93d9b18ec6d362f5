#include "main/terminal_answers.hpp"

#include "i18n/unicode_text.hpp"
#include "util/runtime.hpp"

#include <iostream>

namespace vrr::app {

Task<std::optional<std::string>> read_answer_line() {
  // Blocks until a line arrives, so it runs on the blocking pool.
  auto read = []() -> std::optional<std::string> {
    std::string line;
    if (!std::getline(std::cin, line)) {
      // Nobody typed the line end that would have ended the question's line.
      std::cout << '\n' << std::flush;
      return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  };
  co_return co_await run_blocking(read);
}

std::string answer_text(const std::optional<std::string>& line) {
  return line ? std::string(trim_unicode(*line)) : std::string();
}

bool is_yes_answer(std::string_view answer) {
  const std::string a = lower_unicode(trim_unicode(answer));
  return a.empty() || a == "y" || a == "yes" || a == "e" || a == "evet";
}

}  // namespace vrr::app
