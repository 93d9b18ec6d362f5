#include "web/account.hpp"

#include "util/strings.hpp"

namespace vrr::web {

std::string display_name(const AppConfig& config) {
  if (config.user_name) return *config.user_name;
  if (config.email) return *config.email;
  return std::string(kDefaultName);
}

bool is_authenticated(const AppConfig& config) {
  return config.token.has_value() || (config.api_key.has_value() && config.api_secret.has_value());
}

std::optional<std::string> masked_key(const std::optional<std::string>& api_key) {
  if (!api_key) return std::nullopt;
  std::size_t length = utf8_length(*api_key);
  if (length <= 10) return std::string("********");
  std::string_view head = utf8_prefix(*api_key, 6);
  std::string_view all = *api_key;
  std::string_view tail = all.substr(utf8_prefix(all, length - 4).size());
  return std::string(head) + "..." + std::string(tail);
}

std::string clean_pasted_secret(std::string_view text) {
  std::string_view t = trim(text);
  auto strip = [](std::string_view s, char q) {
    while (!s.empty() && s.front() == q) s.remove_prefix(1);
    while (!s.empty() && s.back() == q) s.remove_suffix(1);
    return s;
  };
  t = strip(t, '"');
  t = strip(t, '\'');
  return std::string(t);
}

}  // namespace vrr::web
