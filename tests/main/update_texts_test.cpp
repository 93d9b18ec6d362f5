// The `update` command's lines in both languages.
#include "main/update_texts.hpp"

#include "i18n/style.hpp"

#include "fakes/bilingual.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vrr::app::texts {
namespace {

// Compares the `update` command's messages, from the heading to the service restart, with their
// full English and Turkish texts. Functions that need only a language stand in the rows as they
// are; the others are wrapped in a lambda that fixes the version, error or changelog.
TEST(UpdateTexts, BothLanguages) {
  style::set_enabled(false);
  // The heading turns "0.1.1" into "v0.1.1", while the line for a new version prints "0.2.0"
  // without a "v". That message has two rows because a missing changelog must drop the whole
  // changelog line, not print an empty one.
  const test::BilingualCase cases[] = {
      {[](Lang l) { return update_heading(l, "0.1.1"); },
       "🔄 Vontari RO Rirado Update Check\n  Current Version: v0.1.1\n",
       "🔄 Vontari RO Rirado Güncelleme Kontrolü\n  Mevcut Sürüm: v0.1.1\n"},
      {update_from_url, "Updating directly from the specified URL...\n",
       "Belirtilen URL'den doğrudan güncelleme yapılıyor...\n"},
      {[](Lang l) { return update_check_failed(l, "timed out"); },
       "  ⚠️ Update check failed: timed out\n",
       "  ⚠️ Güncelleme kontrolü yapılamadı: timed out\n"},
      {update_up_to_date, "  ✅ Vontari RO Rirado is already up to date.\n",
       "  ✅ Vontari RO Rirado zaten en güncel sürümde.\n"},
      {[](Lang l) { return update_available(l, "0.2.0", std::string("Faster")); },
       "  ✨ New version available: 0.2.0\n  Changelog: Faster\n",
       "  ✨ Yeni sürüm mevcut: 0.2.0\n  Değişiklikler: Faster\n"},
      {[](Lang l) { return update_available(l, "0.2.0", std::nullopt); },
       "  ✨ New version available: 0.2.0\n", "  ✨ Yeni sürüm mevcut: 0.2.0\n"},
      {update_how_to, "\nTo update run: vontari-ro-rirado update\n",
       "\nGüncellemek için: vontari-ro-rirado update\n"},
      {update_no_download, "Download URL not found.\n", "İndirme bağlantısı bulunamadı.\n"},
      {update_restarting_service, "  🔄 Restarting background service with the new version...\n",
       "  🔄 Arka plan servisi yeni sürümle yeniden başlatılıyor...\n"},
  };
  test::expect_bilingual(cases);
}

}  // namespace
}  // namespace vrr::app::texts
