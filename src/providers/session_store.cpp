#include "providers/session_store.hpp"

#include "config/app_config.hpp"
#include "providers/engine.hpp"
#include "util/env.hpp"
#include "util/files.hpp"
#include "util/runtime.hpp"
#include "util/strings.hpp"

#include <nlohmann/json.hpp>

namespace vrr::providers {

namespace fs = std::filesystem;

// ---- file ----

JsonMapFile::Map JsonMapFile::parse(std::string_view text) {
  Map map;
  auto j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return {};
  for (auto& [key, value] : j.items()) {
    // One value that is not a string voids the whole map, so callers never see a partly read file.
    if (!value.is_string()) return {};
    map.emplace(key, value.get<std::string>());
  }
  return map;
}

// A file that cannot be read counts as an empty map, which is also how the first save starts.
JsonMapFile::Map JsonMapFile::load() const {
  auto text = read_file(path_);
  return text ? parse(*text) : Map{};
}

// Replaces the whole file, so the map must come from a load under the same lock, or entries saved
// in between are lost. Invalid UTF-8 is replaced instead of making dump throw.
void JsonMapFile::write(const Map& map) const {
  nlohmann::json j = nlohmann::json::object();
  for (const auto& [k, v] : map) j[k] = v;
  (void)write_file_atomic(path_, j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

// ---- locations and locks ----

namespace {

fs::path home_then_profile() {
  return fs::path(get_env("HOME").value_or(get_env("USERPROFILE").value_or(".")));
}

// The reverse order of home_then_profile: when HOME and USERPROFILE name different folders, the
// antigravity file lies apart from the other two.
fs::path profile_then_home() {
  return fs::path(get_env("USERPROFILE").value_or(get_env("HOME").value_or(".")));
}

// One lock per file, held across each read-modify-write.
std::mutex& sessions_lock() {
  static std::mutex m;
  return m;
}
std::mutex& models_lock() {
  static std::mutex m;
  return m;
}
std::mutex& antigravity_lock() {
  static std::mutex m;
  return m;
}

std::string room_key(std::string_view provider, std::string_view room) {
  return std::string(provider) + ":" + std::string(room);
}

// Needed wherever a room gets its own key: a blank room would otherwise share the key "provider:"
// with every other blank one.
bool is_real_room(std::string_view room) {
  return !is_blank(room) && !is_unstored_room(room);
}

// Only the observed-model functions use this, so aliases of one engine share an entry there.
// Session keys take the provider text as given, so saving and loading must spell it alike.
std::string canonical_provider(std::string_view provider) {
  if (auto id = normalize_provider_name(provider)) return *id;
  return std::string(provider);
}

// A blank stored value counts as absent, so callers never receive an empty id.
std::optional<std::string> trimmed_value(const JsonMapFile::Map& map, const std::string& key) {
  auto it = map.find(key);
  if (it == map.end() || is_blank(it->second)) return std::nullopt;
  return trim_copy(it->second);
}

// Removes every key ending in ":<room>"; true when something went.
bool remove_room_keys(JsonMapFile::Map& map, std::string_view room) {
  // The colon keeps whole room ids apart: for room 42, "codex:42" goes while "codex:142" stays.
  // Bare provider keys have no colon and stay too.
  const std::string suffix = ":" + std::string(room);
  return std::erase_if(map, [&](const auto& kv) { return kv.first.ends_with(suffix); }) > 0;
}

}  // namespace

fs::path provider_sessions_path() {
  return home_then_profile() / ".vontari" / "provider_sessions.json";
}
fs::path observed_models_path() {
  return home_then_profile() / ".vontari" / "observed_models.json";
}
fs::path antigravity_sessions_path() {
  return profile_then_home() / ".vontari" / "antigravity_sessions.json";
}

bool is_unstored_room(std::string_view room) {
  return room == "test" || room == "local";
}

// ---- synchronous forms ----

namespace sync {

std::optional<std::string> load_provider_session(std::string_view provider, std::string_view room) {
  if (!is_real_room(room)) return std::nullopt;
  std::lock_guard lock(sessions_lock());
  return trimmed_value(JsonMapFile(provider_sessions_path()).load(), room_key(provider, room));
}

void save_provider_session(std::string_view provider, std::string_view room, std::string_view id) {
  if (is_unstored_room(room) || is_blank(id)) return;
  std::lock_guard lock(sessions_lock());
  JsonMapFile file(provider_sessions_path());
  auto map = file.load();
  map[room_key(provider, room)] = trim_copy(id);
  file.write(map);
}

void remove_provider_session(std::string_view provider, std::string_view room) {
  std::lock_guard lock(sessions_lock());
  JsonMapFile file(provider_sessions_path());
  auto map = file.load();
  // Writes only when a key was really removed, so clearing an unknown room leaves the file
  // untouched.
  if (map.erase(room_key(provider, room)) > 0) file.write(map);
}

void record_observed_model(std::string_view provider, std::string_view room,
                           std::string_view model) {
  if (is_blank(model)) return;
  const std::string id = canonical_provider(provider);
  const std::string value = trim_copy(model);
  std::lock_guard lock(models_lock());
  JsonMapFile file(observed_models_path());
  auto map = file.load();
  // The bare key holds the latest report from any room, including "test" and "local", which get no
  // key of their own.
  map[id] = value;
  if (is_real_room(room)) map[room_key(id, room)] = value;
  file.write(map);
}

std::optional<std::string> load_observed_model(std::string_view provider, std::string_view room) {
  const std::string id = canonical_provider(provider);
  std::lock_guard lock(models_lock());
  const auto map = JsonMapFile(observed_models_path()).load();
  // If room 7 reported "o3" and then room 8 "gpt-5", room 7 still gets "o3", while a room without
  // a report gets "gpt-5" from the bare key.
  if (is_real_room(room)) {
    if (auto v = trimmed_value(map, room_key(id, room))) return v;
  }
  return trimmed_value(map, id);
}

std::optional<std::string> load_antigravity_cli_session(std::string_view room) {
  std::lock_guard lock(antigravity_lock());
  return trimmed_value(JsonMapFile(antigravity_sessions_path()).load(), room_key("cli", room));
}

void store_antigravity_cli_session(std::string_view room, std::string_view id) {
  std::lock_guard lock(antigravity_lock());
  JsonMapFile file(antigravity_sessions_path());
  auto map = file.load();
  map[room_key("cli", room)] = trim_copy(id);
  file.write(map);
}

// Takes the full key, prefix included, and locks by itself. The mutex is not recursive, so a
// caller must not already hold antigravity_lock.
void remove_antigravity_session(std::string_view key) {
  std::lock_guard lock(antigravity_lock());
  JsonMapFile file(antigravity_sessions_path());
  auto map = file.load();
  if (map.erase(std::string(key)) > 0) file.write(map);
}

void clear_antigravity_room_session(std::string_view room) {
  remove_antigravity_session(room_key("app", room));
  remove_antigravity_session(room_key("cli", room));
}

// Each lock is released before the next is taken, so no two are held together and their order
// cannot deadlock. Another thread may therefore see a room cleared in one file but not yet in the
// next.
void clear_all_provider_sessions_for_room(std::string_view room) {
  clear_antigravity_room_session(room);
  {
    std::lock_guard lock(sessions_lock());
    JsonMapFile file(provider_sessions_path());
    auto map = file.load();
    if (remove_room_keys(map, room)) file.write(map);
  }
  if (!is_blank(room)) {
    std::lock_guard lock(models_lock());
    JsonMapFile file(observed_models_path());
    auto map = file.load();
    // The provider-wide entry survives, so a cleared room may still report the engine's last model
    // from elsewhere.
    if (remove_room_keys(map, room)) file.write(map);
  }
}

}  // namespace sync

// ---- asynchronous forms ----
// The work lambdas are named and capture by reference: the coroutine frame outlives the
// blocking call, and GCC 12 destroys lambda temporaries inside a co_await expression twice.

Task<std::optional<std::string>> load_provider_session(std::string provider, std::string room) {
  // The parameters are strings, not views, so the frame owns the text while the work runs, even if
  // the caller's copy is gone.
  auto work = [&] { return sync::load_provider_session(provider, room); };
  co_return co_await run_blocking(work);
}

Task<void> save_provider_session(std::string provider, std::string room, std::string id) {
  auto work = [&] { sync::save_provider_session(provider, room, id); };
  co_await run_blocking(work);
}

Task<void> remove_provider_session(std::string provider, std::string room) {
  auto work = [&] { sync::remove_provider_session(provider, room); };
  co_await run_blocking(work);
}

Task<void> record_observed_model(std::string provider, std::string room, std::string model) {
  auto work = [&] { sync::record_observed_model(provider, room, model); };
  co_await run_blocking(work);
}

Task<std::optional<std::string>> load_observed_model(std::string provider, std::string room) {
  auto work = [&] { return sync::load_observed_model(provider, room); };
  co_return co_await run_blocking(work);
}

namespace antigravity_store {

Task<std::optional<std::string>> load_cli_session(std::string room) {
  auto work = [&] { return sync::load_antigravity_cli_session(room); };
  co_return co_await run_blocking(work);
}

Task<void> store_cli_session(std::string room, std::string id) {
  auto work = [&] { sync::store_antigravity_cli_session(room, id); };
  co_await run_blocking(work);
}

Task<void> remove_session(std::string key) {
  auto work = [&] { sync::remove_antigravity_session(key); };
  co_await run_blocking(work);
}

// Both removals run inside one blocking call, but each locks and rewrites the file separately.
Task<void> clear_room_session(std::string room) {
  auto work = [&] { sync::clear_antigravity_room_session(room); };
  co_await run_blocking(work);
}

}  // namespace antigravity_store

Task<void> clear_all_provider_sessions_for_room(std::string room) {
  auto work = [&] { sync::clear_all_provider_sessions_for_room(room); };
  co_await run_blocking(work);
}

}  // namespace vrr::providers
