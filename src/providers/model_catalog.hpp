#pragma once
// Which models an engine offers and which model a room's next run will use, with the chat
// text for both. Nothing here fails: an engine that cannot list its models gives an empty list
// and a note.

#include "config/app_config.hpp"
#include "i18n/lang.hpp"
#include "providers/antigravity.hpp"  // ModelInfo
#include "providers/engine.hpp"
#include "util/async.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrr::providers {

struct ModelListResult {
  std::string provider;  // the engine's id
  std::vector<ModelInfo> models;
  std::optional<std::string> note;
  bool live = false;
};

struct ActiveModelInfo {
  std::string source;
  std::optional<std::string> model_id;  // none: the tool decides by itself
  std::optional<std::string> label;

  bool matches_id(std::string_view id) const;
  std::string display_markdown(Lang lang) const;
  bool operator==(const ActiveModelInfo&) const = default;
};

Task<ModelListResult> list_models_for_provider(Engine engine, AppConfig config, Lang lang);

Task<ActiveModelInfo> resolve_active_model_with_list(Engine engine, std::string room_id,
                                                     std::optional<std::string> room_model,
                                                     AppConfig config, Lang lang,
                                                     std::optional<std::vector<ModelInfo>> catalog);

Task<ActiveModelInfo> resolve_active_model(Engine engine, std::string room_id,
                                           std::optional<std::string> room_model, AppConfig config,
                                           Lang lang);

// The same for an engine name or alias (catalog_engine).
Task<ModelListResult> list_models_for_provider(std::string provider, AppConfig config, Lang lang);
Task<ActiveModelInfo> resolve_active_model_with_list(std::string provider, std::string room_id,
                                                     std::optional<std::string> room_model,
                                                     AppConfig config, Lang lang,
                                                     std::optional<std::vector<ModelInfo>> catalog);
Task<ActiveModelInfo> resolve_active_model(std::string provider, std::string room_id,
                                           std::optional<std::string> room_model, AppConfig config,
                                           Lang lang);

ActiveModelInfo enrich_model_with_catalog(std::string_view model,
                                          const std::vector<ModelInfo>& catalog,
                                          std::string source);

// ---- the decisions behind the above, free of I/O ----

// The engine of a name or alias; unknown names count as the default engine.
Engine catalog_engine(std::string_view provider);

// The offered models of the engines that cannot list their own.
std::vector<ModelInfo> fixed_codex_models(Lang lang);
std::vector<ModelInfo> fixed_claude_models(Lang lang);

// The lists of the engines without a live listing: Codex, Claude Code and the shell.
ModelListResult fixed_model_list(Engine engine, Lang lang);
// `agy models`' entries, or nothing when the tool could not list them.
ModelListResult antigravity_model_list(std::optional<std::vector<ModelInfo>> listed, Lang lang);
// The server's ids; `configured_url` is shown as configured.
ModelListResult local_api_model_list(const std::vector<std::string>& ids,
                                     std::string_view configured_url, Lang lang);

// What an engine's own default depends on, looked up only when neither the room nor the
// configuration names a model.
struct EngineDefaultFacts {
  std::optional<std::string> tool_setting;  // the tool's own settings (claude, codex, agy)
  std::optional<std::string> observed;      // the model the engine last reported
  // The local server's ids; fetched only when the caller gave no catalog.
  std::optional<std::vector<std::string>> local_server_models;
};

struct ActiveModelInputs {
  Engine engine = kDefaultEngine;
  std::optional<std::string> room_model;
  std::optional<std::string> config_model;
  std::vector<ModelInfo> catalog;
  bool catalog_given = false;  // the caller held a list of its own
  EngineDefaultFacts facts;
};

// True when the room or the configuration names a model, so no engine default is needed.
bool names_a_model(const std::optional<std::string>& room_model,
                   const std::optional<std::string>& config_model);

// The first rule that applies: shell, room model, configured model, then the engine's default.
ActiveModelInfo decide_active_model(const ActiveModelInputs& in, Lang lang);

}  // namespace vrr::providers
