#pragma once
// Answers typed at the terminal: reading one line from standard input, and the yes-words of
// the [Y/n] questions in both languages.

#include "util/async.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vrr::app {

// One line from standard input without its line end, read off the I/O threads. Nothing when
// standard input has ended or cannot be read (a line end is then written to standard output,
// as if the user had pressed Enter): callers treat that as an empty answer.
Task<std::optional<std::string>> read_answer_line();

// The answer trimmed; an ended or failed read gives the empty text.
std::string answer_text(const std::optional<std::string>& line);

// Whether a [Y/n] / [E/h] answer means yes: empty, "y", "yes", "e" or "evet", after trimming
// and lower-casing (so "EVET" counts).
bool is_yes_answer(std::string_view answer);

}  // namespace vrr::app
