#include "mcp/codex_toml.hpp"

#include "mcp/json_config.hpp"
#include "mcp/toml_statements.hpp"
#include "util/files.hpp"

#include "lib_src/toml.hpp"

#include <cmath>
#include <optional>
#include <sstream>
#include <vector>

namespace vrr::mcp {

namespace {

using Path = std::vector<std::string>;

// Compares whole key parts, and equal paths match. With the prefix mcp_servers.vontari,
// mcp_servers.vontari.env matches but mcp_servers.vontari2 does not.
bool has_prefix(const Path& key, const Path& prefix) {
  if (key.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (key[i] != prefix[i]) return false;
  }
  return true;
}

Path joined(const Path& table, const Path& key) {
  Path full = table;
  full.insert(full.end(), key.begin(), key.end());
  return full;
}

// A TOML basic string.
std::string toml_string(std::string_view s) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Every line, the last included, ends with `nl`, so text that follows the block starts on a line
// of its own.
std::string entry_table(const McpEntry& e, std::string_view nl) {
  std::string out = "[mcp_servers.vontari]";
  out += nl;
  out += "url = " + toml_string(e.url);
  out += nl;
  out += "http_headers = { x-api-key = " + toml_string(e.api_key) +
         ", x-secret-key = " + toml_string(e.api_secret) + " }";
  out += nl;
  return out;
}

Result<toml::table> parse(std::string_view text, std::string_view source) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& e) {
    return Error(
        std::string(source) + " geçerli bir TOML dosyası değil: " + std::string(e.description()),
        ErrorKind::InvalidData);
  }
}

// Same data, with a NaN equal to itself (the library's comparison says otherwise).
bool same(const toml::node& a, const toml::node& b) {
  // Equal types are what make the unchecked dereferences of `b` below valid. They also keep the
  // integer 1 distinct from the float 1.0.
  if (a.type() != b.type()) return false;
  if (auto* ta = a.as_table()) {
    const auto& tb = *b.as_table();
    // With equal sizes, finding each key of one table in the other proves that the key sets match.
    // Key order is ignored.
    if (ta->size() != tb.size()) return false;
    for (auto&& [k, v] : *ta) {
      const toml::node* other = tb.get(k.str());
      if (other == nullptr || !same(v, *other)) return false;
    }
    return true;
  }
  if (auto* aa = a.as_array()) {
    const auto& ab = *b.as_array();
    if (aa->size() != ab.size()) return false;
    for (std::size_t i = 0; i < aa->size(); ++i) {
      if (!same((*aa)[i], ab[i])) return false;
    }
    return true;
  }
  // Without the NaN case, an unrelated `nan` setting would make the before-and-after comparison
  // refuse every edit.
  if (auto* fa = a.as_floating_point()) {
    double x = fa->get(), y = b.as_floating_point()->get();
    return (std::isnan(x) && std::isnan(y)) || x == y;
  }
  if (auto* ia = a.as_integer()) return ia->get() == b.as_integer()->get();
  if (auto* sa = a.as_string()) return sa->get() == b.as_string()->get();
  if (auto* ba = a.as_boolean()) return ba->get() == b.as_boolean()->get();
  if (auto* da = a.as_date()) return da->get() == b.as_date()->get();
  if (auto* ma = a.as_time()) return ma->get() == b.as_time()->get();
  if (auto* dt = a.as_date_time()) return dt->get() == b.as_date_time()->get();
  return false;
}

bool holds_exactly(const toml::table& doc, const McpEntry& e) {
  const toml::table* entry = doc["mcp_servers"]["vontari"].as_table();
  // The size checks refuse leftovers: an old `env` sub-table that survived the cuts would make
  // three members.
  if (entry == nullptr || entry->size() != 2) return false;
  const toml::table* headers = (*entry)["http_headers"].as_table();
  return (*entry)["url"].value<std::string>() == e.url && headers != nullptr &&
         headers->size() == 2 && (*headers)["x-api-key"].value<std::string>() == e.api_key &&
         (*headers)["x-secret-key"].value<std::string>() == e.api_secret;
}

// The line break the entry's lines get: that of the header line it takes the place of, else
// the last one before that place. A file with mixed line breaks then gets the same text from
// a second edit as from the first.
std::string_view line_break_near(std::string_view text, std::optional<std::size_t> header) {
  std::size_t nl = std::string_view::npos;
  // Without a header the search goes back from the end of the text. A header on an unfinished last
  // line takes the break before it, and text with no break at all gets "\n".
  if (header) nl = text.find('\n', *header);
  if (nl == std::string_view::npos) nl = text.rfind('\n', header.value_or(std::string_view::npos));
  return nl != std::string_view::npos && nl > 0 && text[nl - 1] == '\r' ? "\r\n" : "\n";
}

// For "a = 1\n" the last line is "a = 1", so the answer is false; for "a = 1\n\n" it is empty, so
// true. The text must not be empty, or the size subtraction would wrap.
bool last_line_blank(std::string_view text) {
  // `text` ends with a line break here.
  std::string_view body = text.substr(0, text.size() - 1);
  if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
  std::size_t start = body.find_last_of('\n');
  std::string_view last = start == std::string_view::npos ? body : body.substr(start + 1);
  return last.find_first_not_of(" \t\r") == std::string_view::npos;
}

// A half-open byte range of the original text. The copying loop needs the cuts in ascending order
// and without overlap.
struct Cut {
  std::size_t begin;
  std::size_t end;
};

// The members of an inline `mcp_servers` other than the entry, as a standard `[mcp_servers]`
// table with line breaks `nl`; empty when there are none.
std::string standard_servers_table(const toml::table& servers, std::string_view nl) {
  toml::table others = servers;
  others.erase("vontari");
  if (others.empty()) return {};
  others.is_inline(false);
  toml::table root;
  root.insert("mcp_servers", std::move(others));
  std::ostringstream os;
  os << toml::toml_formatter(
      root, toml::toml_formatter::default_flags & ~toml::format_flags::indentation);
  std::string out;
  for (char c : os.str()) {
    if (c == '\n') {
      out += nl;
    } else {
      out += c;
    }
  }
  out += nl;
  out += nl;
  return out;
}

}  // namespace

Result<std::string> with_codex_mcp_entry(std::string_view text, const McpEntry& entry,
                                         std::string_view source) {
  VRR_TRY(toml::table before, parse(text, source));

  // What the new entry replaces: the old entry, or all of `mcp_servers` when that is no table.
  // An inline `mcp_servers = { ... }` is replaced too, by a standard table at the end holding
  // its other members and the entry: a header cannot stand where that line was, as the keys
  // after it would fall under it.
  Path replaced = {"mcp_servers", "vontari"};
  const toml::table* inline_servers = nullptr;
  if (const toml::node* servers = before.get("mcp_servers")) {
    if (const toml::table* t = servers->as_table()) {
      if (t->is_inline()) {
        inline_servers = t;
        replaced = {"mcp_servers"};
      }
    } else {
      replaced = {"mcp_servers"};
    }
  }

  VRR_TRY(std::vector<TomlStatement> statements, scan_toml_statements(text));
  std::vector<Cut> cuts;
  std::optional<std::size_t> insert_at;
  Path table;
  bool in_replaced_table = false;
  for (const TomlStatement& s : statements) {
    if (s.kind != TomlStatement::Kind::KeyValue) {
      table = s.key;
      in_replaced_table = has_prefix(table, replaced);
      if (in_replaced_table) {
        // The header and its keys; comments and blank lines after its last key stay, as they
        // usually introduce what follows.
        cuts.push_back({s.begin, s.end});
        if (!insert_at) insert_at = s.begin;
      }
      continue;
    }
    if (in_replaced_table) {
      cuts.back().end = s.end;
    } else if (has_prefix(joined(table, s.key), replaced)) {
      cuts.push_back({s.begin, s.end});
    }
  }

  const std::string_view nl = line_break_near(text, insert_at);
  const std::string block =
      (inline_servers ? standard_servers_table(*inline_servers, nl) : std::string()) +
      entry_table(entry, nl);
  std::string out;
  out.reserve(text.size() + block.size() + 2);
  std::size_t cursor = 0;
  for (const Cut& cut : cuts) {
    out.append(text.substr(cursor, cut.begin - cursor));
    if (insert_at && *insert_at == cut.begin) out += block;
    cursor = cut.end;
  }
  out.append(text.substr(cursor));
  if (!insert_at) {
    if (!out.empty()) {
      if (out.back() != '\n') out += nl;
      if (!last_line_blank(out)) out += nl;
    }
    out += block;
  }

  // The edit must give exactly the new entry and leave everything else as it was.
  auto after = parse(out, source);
  if (!after || !holds_exactly(*after, entry)) {
    return Error(std::string(source) + ": the edited settings did not read back as expected",
                 ErrorKind::InvalidData);
  }
  toml::table rest_after = *after;
  rest_after["mcp_servers"].as_table()->erase("vontari");
  if (replaced.size() == 1 && !inline_servers) {
    before.erase("mcp_servers");
    if (rest_after["mcp_servers"].as_table()->empty()) rest_after.erase("mcp_servers");
  } else if (toml::table* servers = before["mcp_servers"].as_table()) {
    servers->erase("vontari");
  } else {
    // No `mcp_servers` before: the edit adds it with the entry only.
    if (rest_after["mcp_servers"].as_table()->empty()) rest_after.erase("mcp_servers");
  }
  if (!same(before, rest_after)) {
    return Error(std::string(source) + ": the edit would change other settings",
                 ErrorKind::InvalidData);
  }
  return out;
}

Status update_codex_config_file(const std::filesystem::path& file, const McpEntry& entry) {
  VRR_TRY(std::optional<std::string> existing, read_tool_file(file));
  VRR_TRY(std::string text, with_codex_mcp_entry(existing.value_or(""), entry, file.string()));
  if (existing && *existing == text) return {};
  return replace_secret_file(file, text);
}

}  // namespace vrr::mcp
