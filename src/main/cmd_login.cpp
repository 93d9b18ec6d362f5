// `login`: signs the runner in with an AI Assistant API key and stores the credentials.

#include "i18n/style.hpp"
#include "lib_src/fmt.hpp"
#include "main/commands.hpp"
#include "main/mcp_front.hpp"
#include "vontari/client.hpp"

#include <iostream>

namespace vrr::app {

namespace {

constexpr std::string_view kApiKeyOnly =
    "⚠️ Vontari RO Rirado yalnızca AI Asistan API anahtarı (API Key + API Secret) ile "
    "çalışır.\nVontari uygulamasında 'AI Asistanlar' menüsünden bir asistan oluşturup:\n"
    "  vontari-ro-rirado login --api-key <API_KEY> --api-secret <API_SECRET>\n"
    "komutuyla bağlanabilirsiniz.";

}  // namespace

Task<Status> cmd_login(AppConfig config, LoginOptions options) {
  using style::Color;
  std::cout << style::paint("🔐 Vontari RO Rirado Login", Color::Cyan, true) << "\n";
  vontari::VontariClient client(config);

  // Only presence counts: an empty key given on the command line is still a key. The e-mail
  // and password options are accepted for compatibility and not used.
  std::optional<std::string> api_key = options.api_key ? options.api_key : config.api_key;
  std::optional<std::string> api_secret =
      options.api_secret ? options.api_secret : config.api_secret;
  if (!api_key || !api_secret) {
    std::cout << std::flush;
    std::cerr << style::yellow(kApiKeyOnly) << std::endl;
    co_return Status{};
  }

  std::cout << "Authenticating via API Key (TokenExchange)..." << std::endl;
  auto token = co_await client.login_with_api_key(*api_key, *api_secret);
  if (!token) {
    std::cerr << fmt::format("{} {}\n", style::paint("❌ API Key Login failed:", Color::Red, true),
                             token.error().message())
              << std::flush;
    co_return Status{};
  }
  std::cout << style::paint("✅ API Key authentication successful!", Color::Green, true) << "\n";

  vontari::IdentitySnapshot identity = client.identity_snapshot();
  if (auto saved =
          AppConfig::save_credentials(std::nullopt, api_key, api_secret, *token, identity.user_id,
                                      identity.user_name, config.api_url);
      !saved) {
    std::cout << std::flush;
    co_return std::move(saved).error();
  }
  std::cout << "Credentials saved to ~/.vontari/credentials.json" << std::endl;

  config.api_key = api_key;
  config.api_secret = api_secret;
  if (config.sync_mcp) sync_mcp_configs(config);
  co_return Status{};
}

}  // namespace vrr::app
