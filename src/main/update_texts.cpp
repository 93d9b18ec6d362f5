#include "main/update_texts.hpp"

#include "i18n/style.hpp"
#include "lib_src/fmt.hpp"

namespace vrr::app::texts {

using style::Color;

std::string update_heading(Lang lang, std::string_view current_version) {
  return style::paint(tr(lang, "🔄 Vontari RO Rirado Update Check",
                         "🔄 Vontari RO Rirado Güncelleme Kontrolü"),
                      Color::Cyan, true) +
         "\n" +
         fmt::format("  {}: v{}\n", tr(lang, "Current Version", "Mevcut Sürüm"),
                     style::bold(current_version));
}

std::string update_from_url(Lang lang) {
  return std::string(tr(lang, "Updating directly from the specified URL...",
                        "Belirtilen URL'den doğrudan güncelleme yapılıyor...")) +
         "\n";
}

std::string update_check_failed(Lang lang, std::string_view error) {
  return fmt::format("  {} {}: {}\n", style::yellow("⚠️"),
                     tr(lang, "Update check failed", "Güncelleme kontrolü yapılamadı"), error);
}

std::string update_up_to_date(Lang lang) {
  return fmt::format("  {}\n", style::paint(tr(lang, "✅ Vontari RO Rirado is already up to date.",
                                               "✅ Vontari RO Rirado zaten en güncel sürümde."),
                                            Color::Green, true));
}

std::string update_available(Lang lang, std::string_view version,
                             const std::optional<std::string>& changelog) {
  std::string out = fmt::format("  {} {}: {}\n", style::green("✨"),
                                tr(lang, "New version available", "Yeni sürüm mevcut"),
                                style::paint(version, Color::Green, true));
  if (changelog) {
    out += fmt::format("  {}: {}\n", tr(lang, "Changelog", "Değişiklikler"), *changelog);
  }
  return out;
}

std::string update_how_to(Lang lang) {
  return fmt::format("\n{}: {}\n", tr(lang, "To update run", "Güncellemek için"),
                     style::bold("vontari-ro-rirado update"));
}

std::string update_no_download(Lang lang) {
  return style::yellow(tr(lang, "Download URL not found.", "İndirme bağlantısı bulunamadı.")) +
         "\n";
}

std::string update_restarting_service(Lang lang) {
  return fmt::format("  {}\n",
                     style::cyan(tr(lang, "🔄 Restarting background service with the new version...",
                                    "🔄 Arka plan servisi yeni sürümle yeniden başlatılıyor...")));
}

}  // namespace vrr::app::texts
