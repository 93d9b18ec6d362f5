// `login`: signs the runner in with an AI Assistant API key and stores the credentials.

#include "main/commands.hpp"
#include "main/login_texts.hpp"
#include "main/mcp_front.hpp"
#include "vontari/client.hpp"

#include <iostream>

namespace vrr::app {

Task<Status> cmd_login(AppConfig config, LoginOptions options) {
  std::cout << texts::login_heading();
  vontari::VontariClient client(config);

  // Only presence counts: an empty key given on the command line is still a key. The e-mail
  // and password options are accepted for compatibility and not used.
  std::optional<std::string> api_key = options.api_key ? options.api_key : config.api_key;
  std::optional<std::string> api_secret =
      options.api_secret ? options.api_secret : config.api_secret;
  if (!api_key || !api_secret) {
    std::cout << std::flush;
    std::cerr << texts::login_needs_api_key() << std::flush;
    co_return Status{};
  }

  std::cout << texts::login_authenticating() << std::flush;
  auto token = co_await client.login_with_api_key(*api_key, *api_secret);
  if (!token) {
    std::cerr << texts::login_failed(token.error().message()) << std::flush;
    co_return Status{};
  }
  std::cout << texts::login_succeeded();

  vontari::IdentitySnapshot identity = client.identity_snapshot();
  if (auto saved =
          AppConfig::save_credentials(std::nullopt, api_key, api_secret, *token, identity.user_id,
                                      identity.user_name, config.api_url);
      !saved) {
    std::cout << std::flush;
    co_return std::move(saved).error();
  }
  std::cout << texts::login_saved() << std::flush;

  config.api_key = api_key;
  config.api_secret = api_secret;
  if (config.sync_mcp) sync_mcp_configs(config);
  co_return Status{};
}

}  // namespace vrr::app
