// Per-room engine, model, language and working folder, kept in room_overrides.json.

#include "config/app_config.hpp"

#include "util/files.hpp"
#include "util/strings.hpp"

#include <nlohmann/json.hpp>

namespace vrr {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Missing, null or of another type: absent.
std::optional<std::string> text_member(const json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

ordered_json text_or_null(const std::optional<std::string>& v) {
  return v ? ordered_json(*v) : ordered_json(nullptr);
}

// The shared frame of every save: take the room's entry out, change it, put it back only
// when something is left, and rewrite the file.
template <class Change>
Status update_room(const std::string& room_id, Change change) {
  RoomOverrides all = AppConfig::load_all_room_overrides();
  RoomOverride entry;
  if (auto it = all.find(room_id); it != all.end()) {
    entry = it->second;
    all.erase(it);
  }
  change(entry);
  if (!entry.is_empty()) all[room_id] = entry;
  return AppConfig::write_all_room_overrides(all);
}

}  // namespace

std::filesystem::path AppConfig::room_overrides_path() {
  return vontari_dir() / "room_overrides.json";
}

RoomOverrides AppConfig::load_all_room_overrides() {
  RoomOverrides out;
  auto content = read_file(room_overrides_path());
  if (!content) return out;
  json doc = json::parse(*content, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) return out;
  for (const auto& [room, value] : doc.items()) {
    // A record of the wrong shape makes the whole file unreadable, as a damaged file does.
    if (!value.is_object()) return {};
    RoomOverride o;
    for (const char* key : {"provider", "model", "language", "workspace_dir"}) {
      auto it = value.find(key);
      if (it != value.end() && !it->is_null() && !it->is_string()) return {};
    }
    o.provider = text_member(value, "provider");
    o.model = text_member(value, "model");
    o.language = text_member(value, "language");
    o.workspace_dir = text_member(value, "workspace_dir");
    out.emplace(room, std::move(o));
  }
  return out;
}

std::optional<RoomOverride> AppConfig::load_room_override(std::string_view room_id) {
  if (is_blank(room_id)) return std::nullopt;
  RoomOverrides all = load_all_room_overrides();
  auto it = all.find(std::string(room_id));
  if (it == all.end()) return std::nullopt;
  return it->second;
}

Status AppConfig::write_all_room_overrides(const RoomOverrides& overrides) {
  ordered_json doc = ordered_json::object();
  for (const auto& [room, o] : overrides) {
    // A room with nothing left to override is not kept, whoever handed it in.
    if (o.is_empty()) continue;
    ordered_json rec = ordered_json::object();
    rec["provider"] = text_or_null(o.provider);
    rec["model"] = text_or_null(o.model);
    rec["language"] = text_or_null(o.language);
    rec["workspace_dir"] = text_or_null(o.workspace_dir);
    doc[room] = std::move(rec);
  }
  std::string text = doc.dump(2, ' ', false, ordered_json::error_handler_t::replace);
  return write_file_atomic(room_overrides_path(), text);
}

Result<bool> AppConfig::save_room_provider(const std::string& room_id,
                                           const std::optional<std::string>& provider) {
  std::optional<std::string> next = non_blank(provider);
  bool model_removed = false;
  Status st = update_room(room_id, [&](RoomOverride& o) {
    if (next && o.provider == next) return;  // same engine: keep its model
    if (!next && !o.provider) return;        // nothing to reset
    o.provider = next;
    if (o.model) {
      o.model.reset();
      model_removed = true;
    }
  });
  if (!st) return std::move(st).error();
  return model_removed;
}

Status AppConfig::save_room_model(const std::string& room_id,
                                  const std::optional<std::string>& model) {
  return update_room(room_id, [&](RoomOverride& o) { o.model = non_blank(model); });
}

Status AppConfig::save_room_language(const std::string& room_id,
                                     const std::optional<std::string>& language) {
  return update_room(room_id, [&](RoomOverride& o) {
    o.language.reset();
    if (language) {
      if (auto lang = parse_lang(*language)) o.language = std::string(lang_code(*lang));
    }
  });
}

Status AppConfig::save_room_workspace(const std::string& room_id,
                                      const std::optional<std::string>& workspace_dir) {
  return update_room(room_id, [&](RoomOverride& o) {
    o.workspace_dir = workspace_dir ? normalize_workspace_path(*workspace_dir) : std::nullopt;
  });
}

}  // namespace vrr
