// The `.env` reader. Whatever it reads must be a valid variable name, and writing the pairs
// back out (double-quoted, escaped) must read back as the same pairs.
#include "fuzz_check.hpp"

#include "config/dotenv.hpp"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// A name starts with a letter or an underscore and goes on with letters, digits, underscores or
// dots: "A.b1" passes, "1A" and ".A" do not.
bool valid_name(const std::string& name) {
  if (name.empty()) return false;
  // The cast matters: passing a negative char to std::isalpha is undefined behaviour.
  const auto first = static_cast<unsigned char>(name[0]);
  if (!std::isalpha(first) && first != '_') return false;
  for (unsigned char c : name) {
    if (!std::isalnum(c) && c != '_' && c != '.') return false;
  }
  return true;
}

// Turns line breaks, tabs, quotes and backslashes into two-character escapes, so each written pair
// stays on one line.
std::string quoted(const std::string& value) {
  std::string out = "\"";
  for (char c : value) {
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '"':
      case '\\':
        out += '\\';
        out += c;
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  const auto pairs = vrr::parse_dotenv(content);

  // Starts at 1 to count a last line without a newline: "A=1\nB=2" has one newline and two lines.
  std::size_t lines = 1;
  for (char c : content) lines += c == '\n';
  FUZZ_CHECK(pairs.size() <= lines);

  std::string written;
  for (const auto& [name, value] : pairs) {
    FUZZ_CHECK(valid_name(name));
    FUZZ_CHECK(value.size() <= content.size());
    // An odd length so far adds the prefix, so both forms get read back.
    written += (written.size() % 2 ? "export " : "") + name + "=" + quoted(value) + "\n";
  }
  FUZZ_CHECK(vrr::parse_dotenv(written) == pairs);
  return 0;
}
