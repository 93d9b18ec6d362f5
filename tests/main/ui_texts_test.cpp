// The `ui` command's lines in both languages.
#include "main/ui_texts.hpp"

#include "i18n/style.hpp"

#include "fakes/bilingual.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vrr::app::texts {
namespace {

// Builds the `ui` command's three messages (service already running, port held by another program,
// no AI tool found) in English and Turkish and compares each with its full expected text. Each row
// pairs a function that needs only a language with the two expected strings, and the shared helper
// goes through the rows.
TEST(UiTexts, BothLanguages) {
  // The expected strings are plain text, so styling is switched off before any message is built.
  style::set_enabled(false);
  // Only the first two rows receive this address. The last row's function takes just the language
  // and still names the same address in its text.
  const std::string url = "http://127.0.0.1:3721";
  const test::BilingualCase cases[] = {
      {[&](Lang l) { return ui_already_running(l, url); },
       "ℹ️  Vontari RO Rirado background service is already running. Opening dashboard in "
       "browser...\n   URL: http://127.0.0.1:3721\n",
       "ℹ️  Vontari RO Rirado arka plan servisi zaten çalışıyor. Yönetim paneli "
       "tarayıcıda "
       "açılıyor...\n   URL: http://127.0.0.1:3721\n"},
      {[&](Lang l) { return ui_port_taken(l, 3721, url); },
       "⚠️  Port 3721 is held by another program, not by this dashboard. Opening the address "
       "without the access token...\n   URL: http://127.0.0.1:3721\n",
       "⚠️  3721 portu bu pano değil, başka bir program tarafından kullanılıyor. Adres "
       "erişim "
       "anahtarı olmadan açılıyor...\n   URL: http://127.0.0.1:3721\n"},
      {ui_no_ai_tool,
       "⚠️  No AI CLI (agy, claude, or codex) was detected on this machine.\n   Install one "
       "with "
       "1 click from the dashboard (http://127.0.0.1:3721) or run 'vontari-ro-rirado setup'.\n",
       "⚠️  Bilgisayarınızda kurulu bir AI CLI (agy, claude veya codex) bulunamadı.\n   "
       "Yönetim "
       "panelinden (http://127.0.0.1:3721) tek tıkla kurabilir veya 'vontari-ro-rirado setup' "
       "komutunu çalıştırabilirsiniz.\n"},
  };
  test::expect_bilingual(cases);
}

}  // namespace
}  // namespace vrr::app::texts
