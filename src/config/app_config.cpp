#include "config/app_config.hpp"

#include "config/dotenv.hpp"
#include "util/env.hpp"
#include "util/files.hpp"
#include "util/strings.hpp"

#include <charconv>
#include <mutex>

namespace vrr {

namespace fs = std::filesystem;

std::string default_base_url() {
  return "https://api.vontari.com";
}

fs::path vontari_dir() {
  std::optional<std::string> home = get_env("HOME");
  if (!home) home = get_env("USERPROFILE");
  return fs::path(home.value_or(".")) / ".vontari";
}

// The fallback to USERPROFILE happens only when HOME yields no value. A HOME of spaces alone is a
// value, so it ends as ".".
fs::path AppConfig::user_home_dir() {
  std::optional<std::string> home = get_env("HOME");
  if (!home) home = get_env("USERPROFILE");
  std::string trimmed = trim_copy(home.value_or(""));
  return trimmed.empty() ? fs::path(".") : fs::path(trimmed);
}

// Trims, strips one matching pair of quotes, trims again, then expands a leading "~". With a home
// of /home/a, the text '~/src' in quotes becomes /home/a/src. A form such as "~bob/x" is kept as
// it is, and blank text gives nothing.
std::optional<std::string> AppConfig::normalize_workspace_path(std::string_view text) {
  std::string_view t = trim(text);
  // The length test keeps a lone quote from being taken as both the opening and the closing one.
  if (t.size() > 1 && (t.front() == '\'' || t.front() == '"') && t.back() == t.front()) {
    t = trim(t.substr(1, t.size() - 2));
  }
  if (t.empty()) return std::nullopt;
  if (t == "~") return utf8_lossy(user_home_dir().string());
  if (t.size() >= 2 && t[0] == '~' && (t[1] == '/' || t[1] == '\\')) {
    return utf8_lossy((user_home_dir() / fs::path(std::string(t.substr(2)))).string());
  }
  return std::string(t);
}

// ---- the credentials file ----

fs::path AppConfig::credentials_path() {
  return vontari_dir() / "credentials.json";
}

// A file that can't be read and one that doesn't parse look the same to callers: both give
// nothing.
std::optional<StoredCredentials> AppConfig::load_stored_credentials() {
  auto content = read_file(credentials_path());
  if (!content) return std::nullopt;
  return StoredCredentials::parse(*content);
}

std::optional<fs::file_time_type> AppConfig::credentials_mtime() {
  // The error_code overload turns a missing file into an empty result instead of an exception.
  std::error_code ec;
  auto t = fs::last_write_time(credentials_path(), ec);
  if (ec) return std::nullopt;
  return t;
}

void AppConfig::clear_credentials() {
  std::error_code ec;
  fs::remove(credentials_path(), ec);
}

namespace {

// The single-setting saves start from the full record, so the fields they don't touch survive the
// rewrite.
StoredCredentials stored_or_blank() {
  return AppConfig::load_stored_credentials().value_or(StoredCredentials::empty(""));
}

Status write_credentials(const StoredCredentials& c) {
  return write_file_atomic(AppConfig::credentials_path(), c.to_json());
}

std::optional<std::string> trimmed_or_none(const std::optional<std::string>& v) {
  return non_blank(v);
}

}  // namespace

// An absent argument keeps the stored value, while the token is replaced every time. The default
// base URL is written only when neither the caller nor the record has one.
Status AppConfig::save_credentials(const std::optional<std::string>& email,
                                   const std::optional<std::string>& api_key,
                                   const std::optional<std::string>& api_secret,
                                   const std::string& token,
                                   const std::optional<std::string>& user_id,
                                   const std::optional<std::string>& user_name,
                                   const std::optional<std::string>& api_base_url) {
  StoredCredentials c = load_stored_credentials().value_or(StoredCredentials::empty(token));
  if (email) c.email = email;
  if (api_key) c.api_key = api_key;
  if (api_secret) c.api_secret = api_secret;
  if (user_id) c.user_id = user_id;
  if (user_name) c.user_name = user_name;
  if (api_base_url) c.api_base_url = api_base_url;
  c.token = token;
  if (!c.api_base_url) c.api_base_url = default_base_url();
  return write_credentials(c);
}

Status AppConfig::save_provider(const std::string& provider) {
  StoredCredentials c = stored_or_blank();
  c.default_provider = provider;
  return write_credentials(c);
}

// Absent or blank text clears the stored model.
Status AppConfig::save_model(const std::optional<std::string>& model) {
  StoredCredentials c = stored_or_blank();
  c.default_model = trimmed_or_none(model);
  return write_credentials(c);
}

Status AppConfig::save_language(const std::optional<std::string>& language) {
  StoredCredentials c = stored_or_blank();
  // Cleared first, so an absent or unrecognised language removes the stored one. A recognised one
  // is saved as its code, not as it was typed.
  c.language.reset();
  if (language) {
    if (auto lang = parse_lang(*language)) c.language = std::string(lang_code(*lang));
  }
  return write_credentials(c);
}

Status AppConfig::save_allowed_users(const std::vector<std::string>& ids) {
  StoredCredentials c = stored_or_blank();
  c.allowed_user_ids = ids;
  return write_credentials(c);
}

std::vector<std::string> AppConfig::parse_id_list(std::string_view text) {
  std::vector<std::string> ids;
  for (const auto& piece : split(text, ',')) {
    if (auto id = trim(piece); !id.empty()) ids.emplace_back(id);
  }
  return ids;
}

// Absent arguments leave their fields alone, unlike in save_model. Blank ones clear the model,
// folder or key, but put the local URL back to its default.
Status AppConfig::save_runner_settings(const std::optional<std::string>& model,
                                       const std::optional<std::string>& workspace_dir,
                                       const std::optional<std::string>& local_api_url,
                                       const std::optional<std::string>& local_api_key) {
  StoredCredentials c = stored_or_blank();
  if (model) c.default_model = trimmed_or_none(model);
  if (workspace_dir) c.workspace_dir = normalize_workspace_path(*workspace_dir);
  if (local_api_url) {
    c.local_api_url = trimmed_or_none(local_api_url).value_or("http://127.0.0.1:11434/v1");
  }
  if (local_api_key) c.local_api_key = trimmed_or_none(local_api_key);
  return write_credentials(c);
}

// ---- assembling the configuration ----

namespace {

// An unsigned decimal that fits in 8 bits, with an optional leading "+".
std::optional<std::uint8_t> parse_u8(std::string_view s) {
  // from_chars does not accept a plus sign, so it is dropped here: "+7" gives 7, while "++7" fails
  // the digit check and "300" the range check.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  unsigned value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || ptr != s.data() + s.size() || value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

}  // namespace

AppConfig AppConfig::from_sources(const EnvLookup& env,
                                  const std::optional<StoredCredentials>& stored) {
  AppConfig c;

  if (auto v = env("VONTARI_API_URL")) c.api_url = *v;
  if (auto v = env("VONTARI_API_KEY")) c.api_key = v;
  if (auto v = env("VONTARI_API_SECRET")) {
    c.api_secret = v;
  } else if (auto s = env("VONTARI_SECRET_KEY")) {
    c.api_secret = s;
  }
  if (auto v = env("VONTARI_EMAIL")) c.email = v;
  if (auto v = env("VONTARI_PASSWORD")) c.password = v;
  if (auto v = env("VONTARI_TOKEN")) c.token = v;
  if (auto v = env("VONTARI_AI_PROVIDER")) c.provider = *v;
  if (auto v = env("VONTARI_AI_MODEL")) c.model = v;
  if (auto v = env("VONTARI_WORKSPACE_DIR")) c.workspace_dir = normalize_workspace_path(*v);
  if (auto v = env("VONTARI_LANG")) {
    if (auto lang = parse_lang(*v)) c.language = std::string(lang_code(*lang));
  }
  if (auto v = non_blank(env("VONTARI_LOCAL_API_URL"))) c.local_api_url = *v;
  if (auto v = non_blank(env("VONTARI_LOCAL_API_KEY"))) c.local_api_key = v;
  if (auto v = env("VONTARI_WATCH_LABEL")) c.watch_label = *v;
  if (auto v = env("AUTO_APPROVE_SHELL")) {
    c.auto_approve_shell = to_lower_ascii(*v) == "true" || *v == "1";
  }
  if (auto v = env("VONTARI_ALLOWED_SHELL_USERS")) c.allowed_shell_user_ids = parse_id_list(*v);
  if (auto v = env("VONTARI_ALLOWED_USERS")) c.allowed_user_ids = parse_id_list(*v);
  if (auto v = env("VONTARI_DAILY_SUMMARY_HOUR")) {
    if (auto hour = parse_u8(trim(*v)); hour && *hour < 24) c.proactive_summary_hour = hour;
  }
  if (auto v = non_blank(env("VONTARI_PROACTIVE_TARGET_USER"))) c.proactive_target_user_id = v;
  if (auto v = env("VONTARI_SYNC_MCP")) {
    std::string word = to_lower_ascii(trim(*v));
    if (word == "1" || word == "yes" || word == "true") c.sync_mcp = true;
    if (word == "0" || word == "no" || word == "false") c.sync_mcp = false;
  }

  if (!stored) return c;
  const StoredCredentials& s = *stored;
  auto fill = [](std::optional<std::string>& field, const std::optional<std::string>& value) {
    if (!field) field = value;
  };
  if (!c.token && !s.token.empty()) c.token = s.token;
  fill(c.user_id, s.user_id);
  fill(c.user_name, s.user_name);
  fill(c.user_nickname, s.user_nickname);
  fill(c.email, s.email);
  fill(c.api_key, s.api_key);
  fill(c.api_secret, s.api_secret);
  fill(c.proactive_target_user_id, s.proactive_target_user_id);
  if (c.allowed_shell_user_ids.empty()) c.allowed_shell_user_ids = s.allowed_shell_user_ids;
  if (c.allowed_user_ids.empty()) c.allowed_user_ids = s.allowed_user_ids;
  if (!c.proactive_summary_hour) c.proactive_summary_hour = s.proactive_summary_hour;
  if (!env("VONTARI_AI_PROVIDER") && s.default_provider) c.provider = *s.default_provider;
  if (!env("VONTARI_AI_MODEL") && !c.model) c.model = s.default_model;
  if (!env("VONTARI_WORKSPACE_DIR") && !c.workspace_dir && s.workspace_dir) {
    c.workspace_dir = normalize_workspace_path(*s.workspace_dir);
  }
  if (!env("VONTARI_LANG") && !c.language) c.language = s.language;
  if (!env("VONTARI_LOCAL_API_URL") && s.local_api_url && !is_blank(*s.local_api_url)) {
    c.local_api_url = *s.local_api_url;
  }
  if (!env("VONTARI_LOCAL_API_KEY") && !c.local_api_key) c.local_api_key = s.local_api_key;
  return c;
}

namespace {

struct HeldLanguage {
  std::mutex m;
  std::optional<std::optional<std::string>> value;
};

HeldLanguage& held_language() {
  static HeldLanguage held;
  return held;
}

}  // namespace

void AppConfig::hold_language(std::optional<std::string> language) {
  auto& held = held_language();
  std::lock_guard lock(held.m);
  held.value = std::move(language);
}

AppConfig AppConfig::load() {
  merge_dotenv_once();
  auto env = [](std::string_view name) -> std::optional<std::string> {
    auto v = get_env(name);
    if (v && !is_valid_utf8(*v)) return std::nullopt;
    return v;
  };
  AppConfig c = from_sources(env, load_stored_credentials());
  auto& held = held_language();
  std::lock_guard lock(held.m);
  if (held.value) c.language = *held.value;
  return c;
}

Lang AppConfig::resolved_language() const {
  return lang_from_opt(language);
}

}  // namespace vrr
