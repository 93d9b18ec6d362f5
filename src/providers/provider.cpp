#include "providers/provider.hpp"

#include <nlohmann/json.hpp>

namespace vrr::providers {

std::string ProviderOutput::to_json() const {
  nlohmann::ordered_json j;
  j["success"] = success;
  j["content"] = content;
  j["provider_name"] = provider_name;
  j["model_name"] = model_name ? nlohmann::ordered_json(*model_name) : nlohmann::ordered_json();
  // Engine output may carry invalid UTF-8 from a tool; replace rather than throw.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace vrr::providers
