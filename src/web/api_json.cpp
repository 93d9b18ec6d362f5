#include "web/api_json.hpp"

namespace vrr::web {

using nlohmann::json;

Reply failure_reply(std::string_view error) {
  return object_reply(json{{"error", std::string(error)}, {"success", false}});
}

Reply message_reply(std::string_view message) {
  return object_reply(json{{"message", std::string(message)}, {"success", true}});
}

std::optional<json> body_object(const HttpRequest& request) {
  json j = json::parse(request.body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

std::optional<std::string> text_member(const json& j, const char* name) {
  auto it = j.find(name);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

json json_or_null(const std::optional<std::string>& value) {
  return value ? json(*value) : json(nullptr);
}

}  // namespace vrr::web
