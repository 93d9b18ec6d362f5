#pragma once
// The bridge's answers to chat commands, in English or Turkish. Pure text building: the
// handlers gather the values (engine availability, active model, folder state) and pass them
// in, so every text can be checked without a service or an engine.

#include "i18n/lang.hpp"
#include "providers/engine.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vrr::bridge::texts {

// ---- shared pieces ----
// "Room override" when the value comes from the room, else "Global default".
std::string setting_source(Lang lang, bool from_room);
// "⚠️ Could not save the room setting: ..."
std::string save_failed(Lang lang, const std::string& error);

// ---- built-in commands ----
std::string stop(Lang lang, bool stopped);
// A /stop that dropped a message waiting for its engine's usage limit.
std::string stop_waiting(Lang lang);
std::string cleared(Lang lang);
// `nickname` is the assistant's nickname; absent or blank shows a placeholder handle.
std::string help(Lang lang, const std::optional<std::string>& nickname);
std::string summary_failed(Lang lang, const std::string& error);

// The room's engine, model and folder, and how to continue its session in a terminal.
struct SessionView {
  Engine engine = kDefaultEngine;
  // Already formatted for the room (the active model's markdown).
  std::string model;
  std::string folder;
  // The engine keeps sessions at all (the shell and the local API do not).
  bool keeps_sessions = false;
  std::optional<std::string> resume_command;
};
std::string session(Lang lang, const SessionView& view);

// ---- language ----
enum class LanguageSource { room, system, global };
// `room_lang` is the language the room currently uses.
std::string language_show(Lang room_lang, LanguageSource source);
// Written in `lang`, naming it.
std::string language_reset(Lang lang);
std::string language_set(Lang new_lang);
std::string language_unsupported(Lang lang, const std::string& word);

// ---- engines ----
struct EngineListView {
  Engine current_engine = kDefaultEngine;
  bool engine_from_room = false;
  std::string active_model;  // display markdown
  std::string model_source;
  std::array<bool, kEngines.size()> available{};  // by kEngines, in the order the list shows
  std::string local_api_url;
};
std::string engine_list(Lang lang, const EngineListView& view);
std::string engine_reset(Lang lang, Engine default_engine, bool model_cleared);
std::string engine_unknown(Lang lang, const std::string& word);
std::string engine_set(Lang lang, Engine engine, bool available, const std::string& local_api_url,
                       bool model_cleared);

// ---- models ----
struct ModelLine {
  std::string id;
  std::optional<std::string> description;
  bool active = false;
};
struct ModelListView {
  Engine engine = kDefaultEngine;
  bool live = false;
  std::string active_model;  // display markdown
  std::string model_source;
  std::optional<std::string> note;
  std::vector<ModelLine> models;
};
std::string model_list(Lang lang, const ModelListView& view);
std::string models_unknown_engine(Lang lang, const std::string& word);
std::string model_show(Lang lang, Engine engine, bool engine_from_room,
                       const std::string& active_model, const std::string& model_source);
std::string model_reset(Lang lang, const std::string& active_model,
                        const std::string& model_source);
std::string model_set(Lang lang, const std::string& name, Engine engine);

// ---- workspace ----
enum class FolderState { accessible, blocked, missing };
// No folder configured: the home folder is used.
std::string workspace_show_default(Lang lang, const std::string& home);
std::string workspace_show(Lang lang, const std::string& path, bool from_room, FolderState state);
std::string workspace_reset(Lang lang, const std::string& folder);
std::string workspace_blocked(Lang lang, const std::string& path);
std::string workspace_set(Lang lang, const std::string& path);
std::string workspace_not_found(Lang lang, const std::string& path);

}  // namespace vrr::bridge::texts
