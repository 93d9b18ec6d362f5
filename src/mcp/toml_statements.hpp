#pragma once
// Where each statement of a TOML document sits in its text: table headers and key/value
// pairs with their decoded key paths and the whole lines they cover. The layout-keeping
// editor of the Codex settings cuts and inserts along these lines and leaves every other
// byte alone.

#include "util/error.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vrr::mcp {

struct TomlStatement {
  enum class Kind { Table, ArrayTable, KeyValue };
  Kind kind = Kind::KeyValue;
  // The key's parts, quotes removed and escapes decoded: `[a."b.c"]` is {"a", "b.c"}.
  std::vector<std::string> key;
  // From the start of its first line to just after the line break ending its last line (or
  // the end of the text); a value may span lines (multi-line strings and arrays).
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The statements in document order. Meant for text a TOML parser has accepted; anything it
// does not understand is an error rather than a guess.
Result<std::vector<TomlStatement>> scan_toml_statements(std::string_view text);

}  // namespace vrr::mcp
