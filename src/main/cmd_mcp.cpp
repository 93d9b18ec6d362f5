// `mcp`: writes the service's MCP server entry into the AI tools' settings.

#include "i18n/style.hpp"
#include "lib_src/fmt.hpp"
#include "main/commands.hpp"
#include "main/mcp_front.hpp"
#include "mcp/configure.hpp"

#include <iostream>

namespace vrr::app {

void sync_mcp_configs(const AppConfig& config) {
  using style::Color;
  const Lang lang = lang_from_opt(config.language);
  if (!config.api_key || !config.api_secret) {
    std::cout << style::yellow(
                     tr(lang,
                        "⚠️ API Key and Secret not found for MCP integration. Please "
                        "run 'vontari-ro-rirado login'.",
                        "⚠️ MCP entegrasyonu için API Key ve Secret bulunamadı. Lütfen "
                        "'vontari-ro-rirado login' çalıştırın."))
              << std::endl;
    return;
  }
  std::cout << style::paint(tr(lang, "🔌 Configuring Vontari MCP integration...",
                               "🔌 Vontari MCP Entegrasyonu yapılandırılıyor..."),
                            Color::Cyan, true)
            << std::endl;
  const std::vector<std::string> configured =
      mcp::configure_all_mcp(*config.api_key, *config.api_secret, config.api_url);
  bool any = false;
  for (const std::string& label : configured) {
    if (mcp::is_skip_note(label)) {
      std::cout << fmt::format("  {}\n", style::yellow(label));
      continue;
    }
    any = true;
    std::cout << fmt::format("  ✅ {}\n", style::green(label));
  }
  if (any) {
    std::cout << style::paint(tr(lang,
                                 "All AI CLI tools can now access Vontari tools (Tasks, Meetings, "
                                 "Comments) directly!",
                                 "Tüm yapay zekâ CLI araçları artık Vontari araçlarına (Görevler, "
                                 "Toplantılar, Yorumlar) doğrudan erişebilir!"),
                              Color::Green, true)
              << "\n";
  } else {
    std::cout << fmt::format("  {}\n", tr(lang, "No AI CLI MCP configuration files were found.",
                                          "Hiçbir AI aracı MCP yapılandırma dosyası bulunamadı."));
  }
  std::cout << std::flush;
}

Task<Status> cmd_mcp(AppConfig config) {
  sync_mcp_configs(config);
  co_return Status{};
}

}  // namespace vrr::app
