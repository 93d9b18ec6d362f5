/*
 * Walks the text once with a cursor and records the decoded key and byte range of each table
 * header and key/value pair. Blank and comment lines yield no statement and lie in the gaps
 * between ranges. The readers move the cursor past what they accept and return false at the first
 * thing they do not understand, which the main loop turns into an error naming the byte position.
 * Values are skipped, not decoded, since only their extent matters.
 */
#include "mcp/toml_statements.hpp"

#include "util/strings.hpp"

#include <cstdint>
#include <optional>

namespace vrr::mcp {

namespace {

bool is_bare_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

class Scanner {
 public:
  explicit Scanner(std::string_view text) : t_(text) {}

  Result<std::vector<TomlStatement>> run() {
    std::vector<TomlStatement> out;
    // A byte-order mark stays outside the first statement, whose range then begins at 3, so
    // cutting that statement keeps the mark.
    if (t_.substr(0, 3) == "\xEF\xBB\xBF") p_ = 3;
    while (!at_end()) {
      // Taken before the blanks are skipped, so the range of an indented statement includes its
      // indentation.
      const std::size_t line_start = p_;
      skip_blanks();
      if (at_end()) break;
      char c = t_[p_];
      if (c == '\n' || c == '\r' || c == '#') {
        if (!finish_line()) return fail("unexpected text");
        continue;
      }
      TomlStatement s;
      s.begin = line_start;
      if (c == '[') {
        ++p_;
        s.kind = TomlStatement::Kind::Table;
        // Checked without skipping blanks: the two brackets of an array table must touch, here and
        // at the closing end.
        if (peek() == '[') {
          ++p_;
          s.kind = TomlStatement::Kind::ArrayTable;
        }
        if (!read_key(s.key)) return fail("unreadable table name");
        skip_blanks();
        if (peek() != ']') return fail("unclosed table header");
        ++p_;
        if (s.kind == TomlStatement::Kind::ArrayTable) {
          if (peek() != ']') return fail("unclosed table header");
          ++p_;
        }
      } else {
        if (!read_key(s.key)) return fail("unreadable key");
        skip_blanks();
        if (peek() != '=') return fail("expected '=' after a key");
        ++p_;
        skip_blanks();
        if (!skip_value()) return fail("unreadable value");
      }
      if (!finish_line()) return fail("unexpected text after a statement");
      // Set after the line is finished, so a trailing comment and the line break belong to the
      // statement: `a = 1 # x` plus a newline at the start of the text gives begin 0 and end 10.
      s.end = p_;
      out.push_back(std::move(s));
    }
    return out;
  }

 private:
  // The cursor can land one past the end when a multi-line string stops at a backslash, hence `>=`
  // and not `==`.
  bool at_end() const { return p_ >= t_.size(); }
  // Gives NUL beyond the text, so callers can compare with an expected character without a bounds
  // check.
  char peek(std::size_t ahead = 0) const { return p_ + ahead < t_.size() ? t_[p_ + ahead] : '\0'; }
  bool starts(std::string_view s) const { return t_.substr(p_, s.size()) == s; }
  Error fail(std::string_view what) const {
    return Error(std::string(what) + " at byte " + std::to_string(p_), ErrorKind::InvalidData);
  }

  void skip_blanks() {
    while (!at_end() && (t_[p_] == ' ' || t_[p_] == '\t')) ++p_;
  }

  // After a statement or on an empty line: blanks, an optional comment, then the line break.
  bool finish_line() {
    skip_blanks();
    if (peek() == '#') {
      while (!at_end() && t_[p_] != '\n') ++p_;
    }
    if (at_end()) return true;
    // Accepts CRLF as one line break; a carriage return on its own is refused by the next test.
    if (t_[p_] == '\r' && peek(1) == '\n') ++p_;
    if (t_[p_] != '\n') return false;
    ++p_;
    return true;
  }

  // Collects parts separated by dots, with blanks allowed around them: `a . "b.c"` becomes {"a",
  // "b.c"}. On success the cursor is already past any blanks that follow the key.
  bool read_key(std::vector<std::string>& parts) {
    for (;;) {
      skip_blanks();
      std::string part;
      if (!read_simple_key(part)) return false;
      parts.push_back(std::move(part));
      skip_blanks();
      if (peek() != '.') return true;
      ++p_;
    }
  }

  // Reads one part: basic-quoted, literal-quoted or bare. A quoted part may be empty, a bare one
  // may not. Triple quotes are refused first, since otherwise `"""` would read as an empty key
  // followed by a stray quote.
  bool read_simple_key(std::string& out) {
    char c = peek();
    if (c == '"') {
      if (starts("\"\"\"")) return false;
      ++p_;
      return read_basic_string_body(out);
    }
    if (c == '\'') {
      if (starts("'''")) return false;
      ++p_;
      std::size_t close = t_.find('\'', p_);
      if (close == std::string_view::npos) return false;
      std::string_view body = t_.substr(p_, close - p_);
      if (body.find('\n') != std::string_view::npos) return false;
      out.assign(body);
      p_ = close + 1;
      return true;
    }
    std::size_t start = p_;
    while (!at_end() && is_bare_key_char(t_[p_])) ++p_;
    out.assign(t_.substr(start, p_ - start));
    return !out.empty();
  }

  // After the opening quote of a one-line basic string: decodes up to and past the closing one.
  bool read_basic_string_body(std::string& out) {
    while (!at_end()) {
      char c = t_[p_++];
      if (c == '"') return true;
      // A one-line string must close before the line ends.
      if (c == '\n') return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_end()) return false;
      char e = t_[p_++];
      switch (e) {
        case 'b':
          out += '\b';
          break;
        case 't':
          out += '\t';
          break;
        case 'n':
          out += '\n';
          break;
        case 'f':
          out += '\f';
          break;
        case 'r':
          out += '\r';
          break;
        case 'e':
          out += '\x1b';
          break;
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case 'u':
        case 'U': {
          std::size_t digits = e == 'u' ? 4 : 8;
          if (p_ + digits > t_.size()) return false;
          std::uint32_t cp = 0;
          for (std::size_t i = 0; i < digits; ++i) {
            char h = t_[p_++];
            cp <<= 4;
            if (h >= '0' && h <= '9') {
              cp |= static_cast<std::uint32_t>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
              cp |= static_cast<std::uint32_t>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
              cp |= static_cast<std::uint32_t>(h - 'A' + 10);
            } else {
              return false;
            }
          }
          if (cp > 0x10FFFF) return false;
          append_utf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  // Any string value, from its opening quote to past its closing one.
  bool skip_string() {
    if (starts("\"\"\"") || starts("'''")) {
      const char q = t_[p_];
      const bool escapes = q == '"';
      p_ += 3;
      while (!at_end()) {
        // Jumping over the escaped character keeps `\"` from counting towards the closing quotes;
        // literal strings have no escapes.
        if (escapes && t_[p_] == '\\') {
          p_ += 2;
          continue;
        }
        // Matches the first three quotes of a run, so in `"""a"""""` two more remain for the loop
        // below to take.
        if (t_[p_] == q && peek(1) == q && peek(2) == q) {
          p_ += 3;
          // Up to two quotes right before the closing three belong to the text.
          for (int i = 0; i < 2 && peek() == q; ++i) ++p_;
          return true;
        }
        ++p_;
      }
      return false;
    }
    if (peek() == '"') {
      ++p_;
      std::string ignored;
      return read_basic_string_body(ignored);
    }
    if (peek() == '\'') {
      // Stops at whichever comes first, quote or newline; a newline means the string was not
      // closed on its line.
      std::size_t close = t_.find_first_of("'\n", p_ + 1);
      if (close == std::string_view::npos || t_[close] != '\'') return false;
      p_ = close + 1;
      return true;
    }
    return false;
  }

  bool skip_value() {
    char c = peek();
    if (c == '"' || c == '\'') return skip_string();
    if (c == '[' || c == '{') {
      // One counter serves both bracket kinds, and strings and comments are skipped whole so that
      // brackets inside them do not count: `["]", [1]]` goes 1, 2, 1, 0 and ends at the last
      // bracket.
      int depth = 0;
      while (!at_end()) {
        char d = t_[p_];
        if (d == '"' || d == '\'') {
          if (!skip_string()) return false;
          continue;
        }
        if (d == '#') {
          while (!at_end() && t_[p_] != '\n') ++p_;
          continue;
        }
        ++p_;
        if (d == '[' || d == '{') ++depth;
        if (d == ']' || d == '}') {
          if (--depth == 0) return true;
        }
      }
      return false;
    }
    // Numbers, booleans and dates: up to a comment or the end of the line (a date may hold a
    // space).
    std::size_t start = p_;
    while (!at_end() && t_[p_] != '#' && t_[p_] != '\n' && t_[p_] != '\r') ++p_;
    while (p_ > start && (t_[p_ - 1] == ' ' || t_[p_ - 1] == '\t')) --p_;
    // False when nothing stands before the comment or line end, as in `a = # x`.
    return p_ > start;
  }

  std::string_view t_;
  std::size_t p_ = 0;
};

}  // namespace

Result<std::vector<TomlStatement>> scan_toml_statements(std::string_view text) {
  return Scanner(text).run();
}

}  // namespace vrr::mcp
