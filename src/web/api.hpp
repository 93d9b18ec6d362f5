#pragma once
// The dashboard's JSON API and test console. Every route answers with status 200 and a JSON
// object (the history's malformed parameters excepted: 400); `success` tells the outcome.
// Objects built member by member are written with their keys in ascending order at every
// level.

#include "config/app_config.hpp"
#include "util/async.hpp"
#include "web/dashboard_services.hpp"
#include "web/replies.hpp"
#include "web/request_reader.hpp"

#include <memory>
#include <optional>
#include <string>

namespace vrr::web {

struct DashboardContext {
  std::shared_ptr<AsyncShared<AppConfig>> config;
  std::shared_ptr<AsyncShared<bool>> running_flag;
  DashboardServices services;
  std::uint16_t port = 0;  // the port the dashboard serves on
};

// The reply of the API route named by the request's method and path (the event stream
// excepted); nothing when no route matches, or for a test-console body that is not JSON.
Task<std::optional<Reply>> handle_api_route(const DashboardContext& ctx,
                                            const HttpRequest& request);

// ---- derived values ----

// The configured user name, else the e-mail address, else "Vontari RO Rirado".
std::string display_name(const AppConfig& config);
// A session token is stored, or both an API key and an API secret are.
bool is_authenticated(const AppConfig& config);
// "********" for keys of at most 10 characters, else the first 6, "..." and the last 4.
std::optional<std::string> masked_key(const std::optional<std::string>& api_key);
// A pasted key or secret: trimmed, then stripped of surrounding double, then single quotes.
std::string clean_pasted_secret(std::string_view text);

}  // namespace vrr::web
