#include "main/mcp_texts.hpp"

#include "i18n/style.hpp"
#include "lib_src/fmt.hpp"

namespace vrr::app::texts {

std::string mcp_no_credentials(Lang lang) {
  return style::yellow(tr(lang,
                          "⚠️ API Key and Secret not found for MCP integration. Please "
                          "run 'vontari-ro-rirado login'.",
                          "⚠️ MCP entegrasyonu için API Key ve Secret bulunamadı. Lütfen "
                          "'vontari-ro-rirado login' çalıştırın.")) +
         "\n";
}

std::string mcp_heading(Lang lang) {
  return style::paint(tr(lang, "🔌 Configuring Vontari MCP integration...",
                         "🔌 Vontari MCP Entegrasyonu yapılandırılıyor..."),
                      style::Color::Cyan, true) +
         "\n";
}

std::string mcp_configured(std::string_view label) {
  return fmt::format("  ✅ {}\n", style::green(label));
}

std::string mcp_skipped(std::string_view note) {
  return fmt::format("  {}\n", style::yellow(note));
}

std::string mcp_summary(Lang lang, bool any_configured) {
  if (any_configured) {
    return style::paint(tr(lang,
                           "All AI CLI tools can now access Vontari tools (Tasks, Meetings, "
                           "Comments) directly!",
                           "Tüm yapay zekâ CLI araçları artık Vontari araçlarına (Görevler, "
                           "Toplantılar, Yorumlar) doğrudan erişebilir!"),
                        style::Color::Green, true) +
           "\n";
  }
  return fmt::format("  {}\n", tr(lang, "No AI CLI MCP configuration files were found.",
                                  "Hiçbir AI aracı MCP yapılandırma dosyası bulunamadı."));
}

}  // namespace vrr::app::texts
