/*
 * Composes the dashboard's user-visible sentences in English or Turkish. Each function hands both
 * wordings to tr, which picks one by language, and returns an owned string, so callers may keep
 * the result after their arguments are gone. Messages with a cause share one helper that appends
 * the error text untranslated. The start banner is the only text here that is styled for a
 * terminal.
 */
#include "web/dashboard_texts.hpp"

#include "i18n/style.hpp"

namespace vrr::web::texts {

namespace {

// The rule character takes three bytes in UTF-8, so it is appended as a string; the std::string
// constructor that repeats a single char could not build it. Sixty of them make 180 bytes.
std::string banner_rule() {
  std::string s;
  for (int i = 0; i < 60; ++i) s += "━";
  return s;
}

// "<what failed>: <error>".
std::string with_cause(std::string_view failed, std::string_view error) {
  // For example, "Update failed" and "disk full" give "Update failed: disk full".
  std::string out(failed);
  out += ": ";
  out += error;
  return out;
}

}  // namespace

// Gives four lines, or five when the browser is being opened: the rule, the title, the address,
// the optional notice and the rule again.
std::string start_banner(Lang l, std::string_view url, bool opening_browser) {
  const std::string rule = style::cyan(banner_rule());
  std::string out = rule + "\n";
  out += style::paint(tr(l, "🌐 Vontari RO Rirado Dashboard Started:",
                         "🌐 Vontari RO Rirado Arayüzü Başlatıldı:"),
                      style::Color::Green, true) +
         "\n";
  out += "     URL: " + style::paint(url, style::Color::Cyan, true) + "\n";
  if (opening_browser) {
    out += "     " +
           std::string(tr(l, "Opening your default browser...",
                          "Tarayıcınız otomatik olarak açılıyor...")) +
           "\n";
  }
  out += rule + "\n";
  return out;
}

// The English wording equals that of invalid_settings_request but the Turkish one differs, so
// merging the two would change a message.
std::string invalid_credentials_request(Lang l) {
  return std::string(tr(l, "Invalid JSON request.", "Geçersiz JSON isteği alındı."));
}

// Adjacent literals are joined without a separator, so each piece must end with its own space
// where a word follows. The same holds for the other long messages below.
std::string api_key_only(Lang l) {
  return std::string(
      tr(l,
         "Vontari RO Rirado only supports AI Assistant API Key & Secret. Create an assistant "
         "under Vontari > AI Assistants and enter its key.",
         "Vontari RO Rirado yalnızca AI Asistan API anahtarı (API Key & Secret) ile çalışır. "
         "Vontari > AI Asistanlar menüsünden bir asistan oluşturup anahtar bilgilerini girin."));
}

// Sign-in answers with this when the key or the secret is missing and neither an e-mail nor a
// password was sent; with one of those it answers with api_key_only.
std::string api_key_missing(Lang l) {
  return std::string(tr(l, "Please enter AI Assistant API Key and API Secret.",
                        "Lütfen AI Asistan API Key ve API Secret bilgilerini girin."));
}

// The error is the login's full text, so the user sees the reason for the refusal.
std::string api_key_rejected(Lang l, std::string_view error) {
  return with_cause(tr(l, "API Key verification failed", "API Key doğrulanamadı"), error);
}

std::string api_key_saved(Lang l) {
  return std::string(
      tr(l, "API Key verified and saved.", "API Key başarıyla doğrulandı ve kaydedildi."));
}

std::string signed_out(Lang l) {
  return std::string(tr(l, "Signed out and stored credentials cleared.",
                        "Oturum kapatıldı ve kayıtlı kimlik bilgileri temizlendi."));
}

// Takes the new language, not the one in force before, so the confirmation already reads in the
// user's choice.
std::string language_set(Lang chosen) {
  return std::string(tr(chosen, "Language set to English.", "Dil Türkçe olarak ayarlandı."));
}

std::string invalid_settings_request(Lang l) {
  return std::string(tr(l, "Invalid JSON request.", "Geçersiz JSON isteği."));
}

// The name VONTARI_ALLOWED_USERS stands untranslated in both wordings, because the user has to
// find it exactly as written.
std::string allowed_users_from_env(Lang l) {
  return std::string(tr(l,
                        "VONTARI_ALLOWED_USERS sets who may use the assistant; change the list "
                        "there.",
                        "Asistanı kimlerin kullanabileceğini VONTARI_ALLOWED_USERS belirliyor; "
                        "listeyi orada değiştirin."));
}

std::string workspace_blocked(Lang l, std::string_view path) {
  // Copied to a std::string because the sentences are put together with +, which joins strings but
  // not a string_view to a literal.
  const std::string p(path);
  // Both sentences are built before tr picks one. They are temporaries that end with this
  // statement, so the outer std::string has to copy the chosen one here.
  return std::string(tr(l,
                        "OS permissions blocked access to " + p +
                            ". Grant Full Disk Access from the banner above or choose an "
                            "unprotected folder such as ~/Developer.",
                        "Bu klasöre erişim işletim sistemi tarafından engelleniyor (" + p +
                            "). Üstteki izin uyarısından Tam Disk Erişimi verin veya "
                            "~/Developer gibi bir klasör seçin."));
}

// The path comes last in both languages: "/data/x" gives "Workspace directory not found: /data/x".
std::string workspace_not_found(Lang l, std::string_view path) {
  const std::string p(path);
  return std::string(
      tr(l, "Workspace directory not found: " + p, "Belirtilen çalışma klasörü bulunamadı: " + p));
}

std::string settings_not_saved(Lang l, std::string_view error) {
  return with_cause(tr(l, "Failed to save settings", "Ayarlar kaydedilemedi"), error);
}

std::string settings_saved(Lang l) {
  return std::string(tr(l, "Settings saved.", "Ayarlar kaydedildi."));
}

std::string service_installed(Lang l) {
  return std::string(tr(l,
                        "Autostart service installed. Vontari RO Rirado will start "
                        "automatically in the background on boot.",
                        "Otomatik başlangıç servisi kuruldu. Bilgisayar açıldığında Vontari RO "
                        "Rirado arka planda başlayacak."));
}

std::string service_install_failed(Lang l, std::string_view error) {
  return with_cause(tr(l, "Failed to install service", "Servis kurulamadı"), error);
}

std::string service_removed(Lang l) {
  return std::string(tr(l, "Autostart service removed.", "Otomatik başlangıç servisi kaldırıldı."));
}

std::string service_removal_failed(Lang l, std::string_view error) {
  return with_cause(tr(l, "Failed to remove service", "Servis kaldırılamadı"), error);
}

// Promises that the page will reconnect, so it fits only a restart that was accepted;
// service_restart_failed covers the other outcome.
std::string service_restarting(Lang l) {
  return std::string(tr(l, "Restarting Vontari RO Rirado service... Reconnecting in a few seconds.",
                        "Vontari RO Rirado servisi yeniden başlatılıyor... Birkaç saniye içinde "
                        "yeniden bağlanacak."));
}

std::string service_restart_failed(Lang l, std::string_view error) {
  return with_cause(tr(l, "Failed to restart service", "Servis yeniden başlatılamadı"), error);
}

// Names both the macOS and the Windows file manager, so no choice by platform is needed.
std::string executable_revealed(Lang l) {
  return std::string(tr(l, "Revealed executable in Finder / File Explorer.",
                        "Çalıştırılabilir dosya Finder / Gezgin'de gösterildi."));
}

// The menu path is that of macOS; the names in it have to match what the system shows in each
// language.
std::string permissions_opened(Lang l) {
  return std::string(
      tr(l, "Opened System Settings > Privacy & Security > Full Disk Access.",
         "Sistem Ayarları > Gizlilik ve Güvenlik > Tam Disk Erişimi ekranı açıldı."));
}

std::string update_check_failed(Lang l, std::string_view error) {
  return with_cause(tr(l, "Could not check for updates", "Güncelleme kontrol edilemedi"), error);
}

std::string already_up_to_date(Lang l) {
  return std::string(tr(l, "Vontari RO Rirado is already up to date.",
                        "Vontari RO Rirado zaten en güncel sürümde."));
}

// Differs from already_up_to_date: here a release may exist, but without a file for this platform.
std::string no_download_for_platform(Lang l) {
  return std::string(tr(l, "No download URL found for this platform.",
                        "Bu platform için indirme adresi bulunamadı."));
}

std::string update_failed(Lang l, std::string_view error) {
  return with_cause(tr(l, "Update failed", "Güncelleme uygulanamadı"), error);
}

// The version is passed without its "v", and the translated part brings the leading space: "2.1.0"
// gives "v2.1.0 downloaded and installed." and then the notice of the restart.
std::string update_installed_restarting(Lang l, std::string_view version) {
  return "v" + std::string(version) +
         std::string(
             tr(l, " downloaded and installed. Restarting RO Rirado automatically...",
                " indirildi ve kuruldu. RO Rirado otomatik olarak yeniden başlatılıyor..."));
}

// Starts like update_installed_restarting but asks the user to restart, so the two must not be
// swapped: this one is for when nothing will restart on its own.
std::string update_installed_restart_needed(Lang l, std::string_view version) {
  return "v" + std::string(version) +
         std::string(tr(l, " downloaded and installed. Restart RO Rirado to apply the update.",
                        " indirildi ve kuruldu. Değişikliğin aktif olması için RO Rirado'ı "
                        "yeniden başlatın."));
}

}  // namespace vrr::web::texts
