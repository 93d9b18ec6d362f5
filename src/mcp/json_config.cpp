#include "mcp/json_config.hpp"

#include "util/files.hpp"
#include "util/strings.hpp"

#include <nlohmann/json.hpp>

namespace vrr::mcp {

namespace fs = std::filesystem;
// Keys in ascending order, as the tools' files are written.
using Json = nlohmann::json;

namespace {

Json entry_json(EntryStyle style, const McpEntry& entry) {
  // Each inner pair starts with a string, which is what makes the library build an object here and
  // not an array.
  Json headers = {{"x-api-key", entry.api_key}, {"x-secret-key", entry.api_secret}};
  if (style == EntryStyle::Antigravity) {
    return {{"headers", std::move(headers)}, {"serverUrl", entry.url}};
  }
  return {{"headers", std::move(headers)}, {"type", "http"}, {"url", entry.url}};
}

std::string pretty(const Json& doc) {
  // Text that is not valid UTF-8 cannot come out of the parser; the replacement only guards
  // the entry's own values.
  return doc.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Result<std::string> with_mcp_json_entry(const std::optional<std::string>& existing,
                                        std::string_view entry_name, EntryStyle style,
                                        const McpEntry& entry, std::string_view source) {
  Json doc = Json::object();
  if (existing && !is_blank(*existing)) {
    try {
      doc = Json::parse(*existing);
    } catch (const Json::exception& e) {
      return Error(std::string(source) + " geçerli bir JSON dosyası değil: " + e.what(),
                   ErrorKind::InvalidData);
    }
    if (!doc.is_object()) {
      return Error(std::string(source) + " kök JSON nesnesi değil", ErrorKind::InvalidData);
    }
  }
  // The lookup inserts null when the member is missing, so the next check covers both a missing
  // member and one of the wrong type, such as `"mcpServers": []`.
  Json& servers = doc["mcpServers"];
  if (!servers.is_object()) servers = Json::object();
  servers[std::string(entry_name)] = entry_json(style, entry);
  return pretty(doc);
}

Result<std::optional<std::string>> read_tool_file(const fs::path& file) {
  std::error_code ec;
  bool exists = fs::exists(file, ec);
  if (ec) return Error::from(ec).context("could not look at " + file.string());
  if (!exists) return std::optional<std::string>();
  auto text = read_file(file);
  // A directory passes the existence test too, so it is refused here whatever the read gave.
  if (!text || fs::is_directory(file, ec)) {
    return Error("could not read " + file.string(), ErrorKind::Io);
  }
  return std::optional<std::string>(std::move(*text));
}

Status update_mcp_config_file(const fs::path& file, std::string_view entry_name, EntryStyle style,
                              const McpEntry& entry, bool create_if_missing) {
  VRR_TRY(std::optional<std::string> existing, read_tool_file(file));
  if (!existing && !create_if_missing) {
    return Error(file.string() + " does not exist", ErrorKind::NotFound);
  }
  VRR_TRY(std::string text, with_mcp_json_entry(existing, entry_name, style, entry, file.string()));
  if (existing && *existing == text) return {};
  return replace_secret_file(file, text);
}

LegacyCleanup legacy_codex_cleanup(std::string_view text) {
  // With exceptions off, a parse failure yields a discarded value, which is not an object, so
  // broken text ends as Keep.
  Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return {};
  auto servers = doc.find("mcpServers");
  if (servers == doc.end() || !servers->is_object() || !servers->contains("vontari")) return {};
  servers->erase("vontari");
  // `{"mcpServers":{"vontari":{}}}` is deleted; a second server or another top-level member makes
  // it a rewrite.
  if (doc.size() == 1 && servers->empty()) return {LegacyCleanup::Action::Delete, {}};
  return {LegacyCleanup::Action::Rewrite, pretty(doc)};
}

void remove_legacy_codex_entry(const fs::path& codex_dir) {
  const fs::path file = codex_dir / "mcp.json";
  auto text = read_tool_file(file);
  if (!text || !*text) return;
  LegacyCleanup cleanup = legacy_codex_cleanup(**text);
  if (cleanup.action == LegacyCleanup::Action::Delete) {
    std::error_code ec;
    fs::remove(file, ec);
  } else if (cleanup.action == LegacyCleanup::Action::Rewrite) {
    (void)replace_file_keeping_mode(file, cleanup.text);
  }
}

}  // namespace vrr::mcp
