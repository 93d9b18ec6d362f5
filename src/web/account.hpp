#pragma once
// What the dashboard shows of the account: derived from the configuration, never the secrets.

#include "config/app_config.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vrr::web {

// The name shown while nobody is signed in.
inline constexpr std::string_view kDefaultName = "Vontari RO Rirado";

// The configured user name, else the e-mail address, else kDefaultName.
std::string display_name(const AppConfig& config);
// A session token is stored, or both an API key and an API secret are.
bool is_authenticated(const AppConfig& config);
// "********" for keys of at most 10 characters, else the first 6, "..." and the last 4.
std::optional<std::string> masked_key(const std::optional<std::string>& api_key);
// A pasted key or secret: trimmed, then stripped of surrounding double, then single quotes.
std::string clean_pasted_secret(std::string_view text);

}  // namespace vrr::web
