#include "main/ui_command.hpp"

#include "mcp/configure.hpp"
#include "providers/installer.hpp"

namespace vrr::app {

namespace {

Task<std::vector<std::string>> configure_mcp(std::string api_key, std::string api_secret,
                                             std::string api_url) {
  co_return mcp::configure_all_mcp(api_key, api_secret, api_url);
}

Task<nlohmann::ordered_json> install_cli(std::string provider, Lang lang) {
  auto result = co_await providers::install_ai_cli(std::move(provider), lang);
  co_return result.to_json();
}

}  // namespace

// Components not yet wired keep the defaults, which say that they are not available.
web::DashboardServices wired_dashboard_services() {
  web::DashboardServices services = web::DashboardServices::defaults();
  services.configure_all_mcp = configure_mcp;
  services.install_ai_cli = install_cli;
  services.install_guides_json = [](Lang lang) -> nlohmann::json {
    return nlohmann::json(providers::install_guides_json(lang));
  };
  return services;
}

}  // namespace vrr::app
