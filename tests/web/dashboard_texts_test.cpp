// The dashboard's start banner and the texts of its API replies in both languages.
#include "web/dashboard_texts.hpp"

#include "i18n/style.hpp"

#include "fakes/bilingual.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vrr::web::texts {
namespace {

// The box character takes three bytes in UTF-8, so it cannot be repeated with the string(count,
// char) constructor. The result is 60 characters but 180 bytes, plus the newline.
std::string rule() {
  std::string s;
  for (int i = 0; i < 60; ++i) s += "━";
  return s + "\n";
}

// The whole banner is compared, from the first rule to the newline after the last one. The two
// cases differ only in the bool: true adds the line about opening the browser, and false leaves
// nothing in its place, not even an empty line.
TEST(DashboardTexts, StartBanner) {
  // The expected strings are plain text, so styling is switched off before a banner is built.
  style::set_enabled(false);
  const std::string url = "http://127.0.0.1:8642";
  // Each case holds a callable that takes the language, then the English text, then the Turkish
  // one. These lambdas capture url by reference, so url is declared before the array and outlives
  // it.
  const test::BilingualCase cases[] = {
      {[&](Lang l) { return start_banner(l, url, true); },
       rule() + "🌐 Vontari RO Rirado Dashboard Started:\n     URL: " + url +
           "\n     Opening your default browser...\n" + rule(),
       rule() + "🌐 Vontari RO Rirado Arayüzü Başlatıldı:\n     URL: " + url +
           "\n     Tarayıcınız otomatik olarak açılıyor...\n" + rule()},
      {[&](Lang l) { return start_banner(l, url, false); },
       rule() + "🌐 Vontari RO Rirado Dashboard Started:\n     URL: " + url + "\n" + rule(),
       rule() + "🌐 Vontari RO Rirado Arayüzü Başlatıldı:\n     URL: " + url + "\n" + rule()},
  };
  test::expect_bilingual(cases);
}

// A text that depends on the language alone is listed by its function name. One that also needs a
// detail is wrapped in a lambda that fixes the detail, as with "HTTP 401", which must come out
// untranslated in both languages.
TEST(DashboardTexts, Credentials) {
  // Long texts are split into adjacent literals that the compiler joins without a separator. The
  // space at the end of a piece, as in "under " before "Vontari", is part of the expected text and
  // must survive any rewrapping.
  const test::BilingualCase cases[] = {
      {invalid_credentials_request, "Invalid JSON request.", "Geçersiz JSON isteği alındı."},
      {api_key_only,
       "Vontari RO Rirado only supports AI Assistant API Key & Secret. Create an assistant under "
       "Vontari > AI Assistants and enter its key.",
       "Vontari RO Rirado yalnızca AI Asistan API anahtarı (API Key & Secret) ile çalışır. "
       "Vontari > AI Asistanlar menüsünden bir asistan oluşturup anahtar bilgilerini girin."},
      {api_key_missing, "Please enter AI Assistant API Key and API Secret.",
       "Lütfen AI Asistan API Key ve API Secret bilgilerini girin."},
      {[](Lang l) { return api_key_rejected(l, "HTTP 401"); },
       "API Key verification failed: HTTP 401", "API Key doğrulanamadı: HTTP 401"},
      {api_key_saved, "API Key verified and saved.", "API Key başarıyla doğrulandı ve kaydedildi."},
      {signed_out, "Signed out and stored credentials cleared.",
       "Oturum kapatıldı ve kayıtlı kimlik bilgileri temizlendi."},
  };
  test::expect_bilingual(cases);
}

// language_set is not a translation pair: each version names its own language, so the confirmation
// reads correctly in the language just chosen. invalid_settings_request shares its English text
// with invalid_credentials_request, but the Turkish ones differ ("isteği." against "isteği
// alındı."), so merging the two functions would change a reply.
TEST(DashboardTexts, Settings) {
  // The position of an inserted value can depend on the language. workspace_blocked puts the path
  // at the end of the first English sentence but in parentheses in the Turkish one, so a
  // translation cannot be built by appending the path to a fixed prefix.
  const test::BilingualCase cases[] = {
      {language_set, "Language set to English.", "Dil Türkçe olarak ayarlandı."},
      {invalid_settings_request, "Invalid JSON request.", "Geçersiz JSON isteği."},
      {allowed_users_from_env,
       "VONTARI_ALLOWED_USERS sets who may use the assistant; change the list there.",
       "Asistanı kimlerin kullanabileceğini VONTARI_ALLOWED_USERS belirliyor; listeyi orada "
       "değiştirin."},
      {[](Lang l) { return workspace_blocked(l, "/Users/a/Desktop"); },
       "OS permissions blocked access to /Users/a/Desktop. Grant Full Disk Access from the "
       "banner above or choose an unprotected folder such as ~/Developer.",
       "Bu klasöre erişim işletim sistemi tarafından engelleniyor (/Users/a/Desktop). Üstteki "
       "izin uyarısından Tam Disk Erişimi verin veya ~/Developer gibi bir klasör seçin."},
      {[](Lang l) { return workspace_not_found(l, "/no/such"); },
       "Workspace directory not found: /no/such",
       "Belirtilen çalışma klasörü bulunamadı: /no/such"},
      {[](Lang l) { return settings_not_saved(l, "disk full"); },
       "Failed to save settings: disk full", "Ayarlar kaydedilemedi: disk full"},
      {settings_saved, "Settings saved.", "Ayarlar kaydedildi."},
  };
  test::expect_bilingual(cases);
}

// The three failure texts end with the reason exactly as passed in. Removal and restart both get
// "busy", so only the fixed words before the colon tell them apart, and a mix-up of the two
// functions would show here.
TEST(DashboardTexts, ServiceAndSystem) {
  const test::BilingualCase cases[] = {
      {service_installed,
       "Autostart service installed. Vontari RO Rirado will start automatically in the "
       "background on boot.",
       "Otomatik başlangıç servisi kuruldu. Bilgisayar açıldığında Vontari RO Rirado arka "
       "planda başlayacak."},
      {[](Lang l) { return service_install_failed(l, "no systemd"); },
       "Failed to install service: no systemd", "Servis kurulamadı: no systemd"},
      {service_removed, "Autostart service removed.", "Otomatik başlangıç servisi kaldırıldı."},
      {[](Lang l) { return service_removal_failed(l, "busy"); }, "Failed to remove service: busy",
       "Servis kaldırılamadı: busy"},
      {service_restarting, "Restarting Vontari RO Rirado service... Reconnecting in a few seconds.",
       "Vontari RO Rirado servisi yeniden başlatılıyor... Birkaç saniye içinde yeniden "
       "bağlanacak."},
      {[](Lang l) { return service_restart_failed(l, "busy"); }, "Failed to restart service: busy",
       "Servis yeniden başlatılamadı: busy"},
      {executable_revealed, "Revealed executable in Finder / File Explorer.",
       "Çalıştırılabilir dosya Finder / Gezgin'de gösterildi."},
      {permissions_opened, "Opened System Settings > Privacy & Security > Full Disk Access.",
       "Sistem Ayarları > Gizlilik ve Güvenlik > Tam Disk Erişimi ekranı açıldı."},
  };
  test::expect_bilingual(cases);
}

// The version is passed without its prefix and the text adds the "v": "2.1.0" becomes "v2.1.0", so
// a caller that passes "v2.1.0" would get a doubled letter. The two texts for an installed update
// share their first sentence and differ in whether the restart happens by itself or is left to the
// user.
TEST(DashboardTexts, Update) {
  const test::BilingualCase cases[] = {
      {[](Lang l) { return update_check_failed(l, "timeout"); },
       "Could not check for updates: timeout", "Güncelleme kontrol edilemedi: timeout"},
      {already_up_to_date, "Vontari RO Rirado is already up to date.",
       "Vontari RO Rirado zaten en güncel sürümde."},
      {no_download_for_platform, "No download URL found for this platform.",
       "Bu platform için indirme adresi bulunamadı."},
      {[](Lang l) { return update_failed(l, "checksum"); }, "Update failed: checksum",
       "Güncelleme uygulanamadı: checksum"},
      {[](Lang l) { return update_installed_restarting(l, "2.1.0"); },
       "v2.1.0 downloaded and installed. Restarting RO Rirado automatically...",
       "v2.1.0 indirildi ve kuruldu. RO Rirado otomatik olarak yeniden başlatılıyor..."},
      {[](Lang l) { return update_installed_restart_needed(l, "2.1.0"); },
       "v2.1.0 downloaded and installed. Restart RO Rirado to apply the update.",
       "v2.1.0 indirildi ve kuruldu. Değişikliğin aktif olması için RO Rirado'ı yeniden "
       "başlatın."},
  };
  test::expect_bilingual(cases);
}

}  // namespace
}  // namespace vrr::web::texts
