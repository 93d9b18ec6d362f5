// Placeholder until the catalogs land.
#include "providers/model_catalog.hpp"

namespace vrr::providers {

bool ActiveModelInfo::matches_id(std::string_view) const {
  return false;
}
std::string ActiveModelInfo::display_markdown(Lang) const {
  return {};
}

Task<ModelListResult> list_models_for_provider(std::string provider, AppConfig, Lang) {
  co_return ModelListResult{provider, {}, std::nullopt, false};
}

Task<ActiveModelInfo> resolve_active_model_with_list(std::string, std::string,
                                                     std::optional<std::string>, AppConfig, Lang,
                                                     std::optional<std::vector<ModelInfo>>) {
  co_return ActiveModelInfo{};
}

Task<ActiveModelInfo> resolve_active_model(std::string, std::string, std::optional<std::string>,
                                           AppConfig, Lang) {
  co_return ActiveModelInfo{};
}

ActiveModelInfo enrich_model_with_catalog(std::string_view model, const std::vector<ModelInfo>&,
                                          std::string source) {
  return ActiveModelInfo{std::move(source), std::string(model), std::nullopt};
}

}  // namespace vrr::providers
