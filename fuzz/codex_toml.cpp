// The Codex settings editor as a round trip: any TOML text the library reads, edited to hold
// our MCP entry, must read back holding exactly that entry, and editing the result again must
// change nothing (an inline `mcp_servers` table included). Text that is not TOML is refused
// with an error.
#include "fuzz_check.hpp"

#include "mcp/codex_toml.hpp"
#include "util/strings.hpp"

#include "lib_src/toml.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using vrr::mcp::McpEntry;

namespace {

std::optional<toml::table> parse(std::string_view text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error&) {
    return std::nullopt;
  }
}

bool holds(const toml::table& doc, const McpEntry& e) {
  const toml::table* entry = doc["mcp_servers"]["vontari"].as_table();
  if (entry == nullptr || entry->size() != 2) return false;
  const toml::table* headers = (*entry)["http_headers"].as_table();
  return (*entry)["url"].value<std::string>() == e.url && headers != nullptr &&
         headers->size() == 2 && (*headers)["x-api-key"].value<std::string>() == e.api_key &&
         (*headers)["x-secret-key"].value<std::string>() == e.api_secret;
}

McpEntry entry_for(std::string_view text) {
  static const std::array<McpEntry, 4> kEntries = {{
      {"https://mcp.vontari.com/mcp", "key-1", "secret-1"},
      {"http://127.0.0.1:3005/mcp", "", ""},
      {"http://h/\"quoted\" \\ back\\slash", "tab\there", "line\nbreak\r\x01\x7f"},
      {"https://ü.example/ğ", "ключ", "秘密 #not a comment"},
  }};
  // Now and then the key is made of the input itself (as valid UTF-8).
  if (text.size() % 5 == 4) {
    return {"https://mcp.vontari.com/mcp", vrr::utf8_lossy(text.substr(0, 16)), "s"};
  }
  return kEntries[text.size() % kEntries.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const McpEntry entry = entry_for(text);
  const auto before = parse(text);
  const auto edited = vrr::mcp::with_codex_mcp_entry(text, entry);

  if (!before) {
    FUZZ_CHECK(!edited);
    FUZZ_CHECK(
        edited.error().message().starts_with("config.toml geçerli bir TOML dosyası değil: "));
    return 0;
  }
  if (!edited) {
    std::fprintf(stderr, "refused: %s\n", edited.error().message().c_str());
  }
  FUZZ_CHECK(edited.ok());
  const auto after = parse(*edited);
  FUZZ_CHECK(after && holds(*after, entry));
  // Editing an edited file again leaves it as it is.
  const auto again = vrr::mcp::with_codex_mcp_entry(*edited, entry);
  FUZZ_CHECK(again && *again == *edited);
  return 0;
}
