#pragma once
// Which models an engine offers and which model a room's next run will use, with the chat
// text for both. Nothing here fails: an engine that cannot list its models gives an empty list
// and a note.

#include "config/app_config.hpp"
#include "i18n/lang.hpp"
#include "providers/antigravity.hpp"  // ModelInfo
#include "util/async.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrr::providers {

struct ModelListResult {
  std::string provider;  // canonical engine id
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

}  // namespace vrr::providers
