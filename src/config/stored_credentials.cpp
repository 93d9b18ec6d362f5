// The credentials file record: its 19 members, their read aliases and the written form.

#include "config/app_config.hpp"

#include <nlohmann/json.hpp>

namespace vrr {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The written key, else its alias; nothing when neither is present.
const json* member(const json& obj, const std::string& key, const std::string& alias = {}) {
  // A written key that is present wins even when it is null: {"apiKey": null, "api_key": "x"}
  // gives no key, and the alias is not consulted.
  if (auto it = obj.find(key); it != obj.end()) return &*it;
  if (!alias.empty()) {
    if (auto it = obj.find(alias); it != obj.end()) return &*it;
  }
  return nullptr;
}

// Reads an optional text member (missing or null: none). False when it has the wrong type.
bool read_opt_text(const json* m, std::optional<std::string>& out) {
  // Success without a value leaves `out` as it was, so callers pass in a member that has not been
  // filled yet.
  if (m == nullptr || m->is_null()) return true;
  if (!m->is_string()) return false;
  out = m->get<std::string>();
  return true;
}

bool read_opt_text(const json& obj, const std::string& key, std::optional<std::string>& out) {
  return read_opt_text(member(obj, key), out);
}

ordered_json opt(const std::optional<std::string>& v) {
  // Both arms are spelled as ordered_json because the conditional needs one common type.
  return v ? ordered_json(*v) : ordered_json(nullptr);
}

}  // namespace

// Sets the same default address that parse fills in for a file without one, so a new record and
// such a file agree.
StoredCredentials StoredCredentials::empty(std::string token) {
  StoredCredentials c;
  c.token = std::move(token);
  c.api_base_url = default_base_url();
  return c;
}

std::optional<StoredCredentials> StoredCredentials::parse(std::string_view json_text) {
  json doc = json::parse(json_text.begin(), json_text.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;

  StoredCredentials c;
  bool ok = read_opt_text(doc, "email", c.email) &&
            read_opt_text(member(doc, "apiKey", "api_key"), c.api_key) &&
            read_opt_text(member(doc, "apiSecret", "api_secret"), c.api_secret) &&
            read_opt_text(doc, "user_id", c.user_id) &&
            read_opt_text(doc, "user_name", c.user_name) &&
            read_opt_text(doc, "user_nickname", c.user_nickname) &&
            read_opt_text(doc, "default_provider", c.default_provider) &&
            read_opt_text(doc, "default_model", c.default_model) &&
            read_opt_text(doc, "workspace_dir", c.workspace_dir) &&
            read_opt_text(doc, "language", c.language) &&
            read_opt_text(doc, "local_api_url", c.local_api_url) &&
            read_opt_text(doc, "local_api_key", c.local_api_key) &&
            read_opt_text(doc, "proactive_target_user_id", c.proactive_target_user_id);
  if (!ok) return std::nullopt;

  // Absent means the default address; an explicit null means none.
  if (const json* m = member(doc, "apiBaseUrl", "api_url")) {
    if (!read_opt_text(m, c.api_base_url)) return std::nullopt;
  } else {
    c.api_base_url = default_base_url();
  }

  if (auto it = doc.find("token"); it != doc.end()) {
    if (!it->is_string()) return std::nullopt;
    c.token = it->get<std::string>();
  }

  auto read_ids = [&doc](const char* name, std::vector<std::string>& ids) {
    auto it = doc.find(name);
    if (it == doc.end()) return true;
    if (!it->is_array()) return false;
    for (const auto& id : *it) {
      if (!id.is_string()) return false;
      ids.push_back(id.get<std::string>());
    }
    return true;
  };
  if (!read_ids("allowed_shell_user_ids", c.allowed_shell_user_ids) ||
      !read_ids("allowed_user_ids", c.allowed_user_ids)) {
    return std::nullopt;
  }

  if (auto it = doc.find("proactive_summary_hour"); it != doc.end() && !it->is_null()) {
    if (!it->is_number_integer()) return std::nullopt;
    if (it->is_number_unsigned()) {
      auto v = it->get<std::uint64_t>();
      if (v > 255) return std::nullopt;
      c.proactive_summary_hour = static_cast<std::uint8_t>(v);
    } else {
      auto v = it->get<std::int64_t>();
      if (v < 0 || v > 255) return std::nullopt;
      c.proactive_summary_hour = static_cast<std::uint8_t>(v);
    }
  }

  if (auto it = doc.find("sync_mcp"); it != doc.end()) {
    if (!it->is_boolean()) return std::nullopt;
    c.sync_mcp = it->get<bool>();
  }
  return c;
}

std::string StoredCredentials::to_json() const {
  ordered_json doc = ordered_json::object();
  doc["email"] = opt(email);
  doc["apiKey"] = opt(api_key);
  doc["apiSecret"] = opt(api_secret);
  doc["apiBaseUrl"] = opt(api_base_url);
  doc["token"] = token;
  doc["user_id"] = opt(user_id);
  doc["user_name"] = opt(user_name);
  doc["user_nickname"] = opt(user_nickname);
  doc["default_provider"] = opt(default_provider);
  doc["default_model"] = opt(default_model);
  doc["workspace_dir"] = opt(workspace_dir);
  doc["language"] = opt(language);
  doc["local_api_url"] = opt(local_api_url);
  doc["local_api_key"] = opt(local_api_key);
  doc["allowed_shell_user_ids"] = allowed_shell_user_ids;
  doc["allowed_user_ids"] = allowed_user_ids;
  doc["proactive_summary_hour"] =
      proactive_summary_hour ? ordered_json(*proactive_summary_hour) : ordered_json(nullptr);
  doc["proactive_target_user_id"] = opt(proactive_target_user_id);
  doc["sync_mcp"] = sync_mcp;
  // Text that is not valid UTF-8 is written with replacement characters rather than failing.
  return doc.dump(2, ' ', false, ordered_json::error_handler_t::replace);
}

}  // namespace vrr
