// The updater's progress lines and error texts in both languages.
#include "updater/updater_texts.hpp"

#include "i18n/style.hpp"

#include "fakes/bilingual.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vrr::updater::texts {
namespace {

TEST(UpdaterTexts, BothLanguages) {
  style::set_enabled(false);
  const test::BilingualCase cases[] = {
      {[](Lang l) { return downloading(l, "https://x/v"); },
       "📥 Downloading new Vontari RO Rirado release...\n   Source: https://x/v\n",
       "📥 Yeni Vontari RO Rirado sürümü indiriliyor...\n   Kaynak: https://x/v\n"},
      {[](Lang l) { return updated(l, "/opt/v"); },
       "✅ Vontari RO Rirado updated successfully!\n   Location: /opt/v\n",
       "✅ Vontari RO Rirado başarıyla güncellendi!\n   Konum: /opt/v\n"},
      {download_failed, "Failed to download update", "Güncelleme dosyası indirilemedi"},
      {no_executable_path, "Could not determine current executable path",
       "Mevcut çalıştırılabilir dosya yolu tespit edilemedi"},
      {[](Lang l) { return too_large(l, 104'857'600, 104'857'601); },
       "Update file exceeds maximum allowed size (104857600 bytes): 104857601 bytes",
       "Güncelleme dosyası izin verilen maksimum boyutu aşıyor (104857600 bytes): 104857601 "
       "bytes"},
      {[](Lang l) { return grew_too_large(l, 1000); },
       "Update file exceeded maximum allowed size (1000 bytes)",
       "Güncelleme dosyası izin verilen maksimum boyutu aştı (1000 bytes)"},
      {transfer_broken, "Failed to read downloaded chunk", "İndirilen veri okunamadı"},
      {server_error, "Update server returned an error", "Güncelleme sunucusu hata döndürdü"},
      {empty_download, "Downloaded update file is empty", "İndirilen güncelleme dosyası boş"},
      {checksum_mismatch, "Downloaded update does not match its published checksum",
       "İndirilen güncelleme dosyası yayımlanan sağlama değeriyle eşleşmiyor"},
  };
  test::expect_bilingual(cases);
}

}  // namespace
}  // namespace vrr::updater::texts
