#include "main/ui_texts.hpp"

#include "i18n/style.hpp"
#include "i18n/tr_format.hpp"
#include "lib_src/fmt.hpp"

namespace vrr::app::texts {

namespace {

std::string ui_url_line(std::string_view url) {
  return "   URL: " + style::paint(url, style::Color::Cyan, true) + "\n";
}

}  // namespace

std::string ui_already_running(Lang lang, std::string_view url) {
  return style::cyan(
             tr(lang,
                "ℹ️  Vontari RO Rirado background service is already running. Opening "
                "dashboard in browser...",
                "ℹ️  Vontari RO Rirado arka plan servisi zaten çalışıyor. Yönetim paneli "
                "tarayıcıda açılıyor...")) +
         "\n" + ui_url_line(url);
}

std::string ui_port_taken(Lang lang, std::uint16_t port, std::string_view url) {
  return style::yellow(tr_format(lang,
                                 "⚠️  Port {} is held by another program, not by this "
                                 "dashboard. Opening the address without the access token...",
                                 "⚠️  {} portu bu pano değil, başka bir program tarafından "
                                 "kullanılıyor. Adres erişim anahtarı olmadan açılıyor...",
                                 port)) +
         "\n" + ui_url_line(url);
}

std::string ui_no_ai_tool(Lang lang) {
  return style::yellow(tr(
             lang,
             "⚠️  No AI CLI (agy, claude, or codex) was detected on this machine.\n   Install "
             "one with 1 click from the dashboard (http://127.0.0.1:3721) or run "
             "'vontari-ro-rirado setup'.",
             "⚠️  Bilgisayarınızda kurulu bir AI CLI (agy, claude veya codex) bulunamadı.\n "
             " "
             " "
             "Yönetim panelinden (http://127.0.0.1:3721) tek tıkla kurabilir veya "
             "'vontari-ro-rirado setup' komutunu çalıştırabilirsiniz.")) +
         "\n";
}

}  // namespace vrr::app::texts
