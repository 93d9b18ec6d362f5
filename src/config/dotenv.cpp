/*
 * Finds the nearest `.env` file by walking up from a folder, parses it into name and value pairs,
 * and sets the variables that the environment lacks. Parsing is separate from the environment and
 * works line by line, so a malformed line costs only itself. The process-wide entry point wraps
 * this in a once flag, since changing the environment is meant for startup.
 */
#include "config/dotenv.hpp"

#include "util/env.hpp"
#include "util/files.hpp"
#include "util/strings.hpp"

#include <cctype>
#include <mutex>

namespace vrr {
namespace {

bool valid_name(std::string_view name) {
  if (name.empty()) return false;
  // The character tests take an unsigned value, because passing a negative char to them is
  // undefined.
  auto first = static_cast<unsigned char>(name.front());
  if (!(std::isalpha(first) || first == '_')) return false;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) || u == '_' || u == '.')) return false;
  }
  return true;
}

// The value part of a line; nothing when a quote is left open or text follows it.
std::optional<std::string> parse_value(std::string_view raw) {
  std::string_view v = trim(raw);
  if (v.empty()) return std::string();
  char q = v.front();
  if (q == '\'' || q == '"') {
    std::string out;
    size_t i = 1;
    for (; i < v.size(); ++i) {
      char c = v[i];
      if (c == q) break;
      // Escapes exist only in double quotes. The character after the backslash is consumed here,
      // so an escaped quote does not end the value, and an unknown escape such as \x yields just
      // the x.
      if (q == '"' && c == '\\' && i + 1 < v.size()) {
        char n = v[++i];
        switch (n) {
          case 'n':
            out += '\n';
            break;
          case 't':
            out += '\t';
            break;
          case 'r':
            out += '\r';
            break;
          default:
            out += n;
            break;
        }
        continue;
      }
      out += c;
    }
    if (i >= v.size()) return std::nullopt;  // unterminated
    std::string_view rest = trim(v.substr(i + 1));
    // After the closing quote only blanks or a comment may follow: 'a' # note gives a, while 'a'b
    // drops the line.
    if (!rest.empty() && rest.front() != '#') return std::nullopt;
    return out;
  }
  // A # needs a blank before it to start a comment, so a#b stays whole and "a b # c" becomes "a
  // b".
  if (auto hash = v.find(" #"); hash != std::string_view::npos) v = v.substr(0, hash);
  if (auto hash = v.find("\t#"); hash != std::string_view::npos) v = v.substr(0, hash);
  return std::string(trim(v));
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_dotenv(std::string_view content) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& raw_line : split(content, '\n')) {
    std::string_view line = trim(raw_line);
    if (line.empty() || line.front() == '#') continue;
    // The blank is part of the match, so `export=1` still defines a variable named export.
    if (line.substr(0, 7) == "export " || line.substr(0, 7) == "export\t") {
      line = trim(line.substr(7));
    }
    auto eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view name = trim(line.substr(0, eq));
    if (!valid_name(name)) continue;
    auto value = parse_value(line.substr(eq + 1));
    if (!value) continue;
    out.emplace_back(std::string(name), std::move(*value));
  }
  return out;
}

std::optional<std::filesystem::path> find_dotenv(const std::filesystem::path& start) {
  std::error_code ec;
  std::filesystem::path dir = std::filesystem::absolute(start, ec);
  if (ec) return std::nullopt;
  while (true) {
    auto candidate = dir / ".env";
    // A folder named .env, or a candidate that cannot be examined, does not match and the walk
    // goes on upwards.
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate;
    // The parent of a root folder is the root itself; without this test the loop would not end.
    if (!dir.has_parent_path() || dir.parent_path() == dir) return std::nullopt;
    dir = dir.parent_path();
  }
}

void merge_dotenv(const std::filesystem::path& start) {
  auto path = find_dotenv(start);
  if (!path) return;
  auto content = read_file(*path);
  if (!content) return;
  for (const auto& [name, value] : parse_dotenv(*content)) {
    // The check runs per entry, so when a name occurs twice in the file, the first line wins.
    if (!get_env(name)) set_env(name, value);
  }
}

void merge_dotenv_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    if (!ec) merge_dotenv(cwd);
  });
}

}  // namespace vrr
