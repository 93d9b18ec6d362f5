#include "main/setup_texts.hpp"

#include "i18n/style.hpp"
#include "i18n/tr_format.hpp"
#include "lib_src/fmt.hpp"
#include "main/status_texts.hpp"

namespace vrr::app::texts {

namespace {

using style::Color;

std::string wizard_rule() {
  return std::string(60, '-') + "\n";
}

}  // namespace

std::string wizard_header(Lang lang) {
  return style::paint(tr(lang, "🔧 Vontari RO Rirado - AI Provider Setup Wizard",
                         "🔧 Vontari RO Rirado - Yapay Zekâ Sağlayıcı Kurulum Sihirbazı"),
                      Color::Cyan, true) +
         "\n" + wizard_rule();
}

std::string wizard_menu_line(std::string_view number, std::string_view label, bool installed,
                             Lang lang) {
  return fmt::format(" [{}] {} [{}]\n", number, pad_right(label, 35),
                     installed ? style::green(tr(lang, "✅ Installed", "✅ Kurulu"))
                               : style::red(tr(lang, "❌ Not Installed", "❌ Kurulu Değil")));
}

std::string wizard_menu_end() {
  return wizard_rule();
}

std::string wizard_no_tool(Lang lang) {
  return style::yellow(tr(lang,
                          "⚠️  No AI CLI is installed on this computer yet. Choose 1-3 "
                          "below to install one automatically.",
                          "⚠️  Bilgisayarınızda henüz kurulu bir AI CLI bulunamadı. Devam "
                          "etmek için 1-3 arasından bir araç seçip otomatik kurabilirsiniz.")) +
         "\n";
}

std::string_view wizard_choice_question(Lang lang) {
  return tr(lang, "Select the provider to use (1-4): ",
            "Kullanmak istediğiniz sağlayıcıyı seçin (1-4): ");
}

std::string wizard_invalid_choice(Lang lang) {
  return std::string(tr(lang, "Invalid selection.", "Geçersiz seçim yapıldı.")) + "\n";
}

std::string_view shell_entry_label(Lang lang) {
  return tr(lang, "Local Terminal (Shell)", "Yerel Komut Satırı (Shell)");
}

std::string wizard_tool_missing(std::string_view label, Lang lang) {
  return "\n" + style::yellow(label) + " " +
         std::string(tr(lang, "was not found on your system.", "sisteminizde bulunamadı.")) + "\n";
}

std::string wizard_install_question(std::string_view command, Lang lang) {
  return fmt::format("{} (`{}`) {}: ",
                     tr(lang, "Install automatically now?", "Şimdi otomatik olarak kurulsun mu?"),
                     command, tr(lang, "[Y/n]", "[E/h]"));
}

std::string wizard_install_start(std::string_view command, Lang lang) {
  return style::cyan(fmt::format(
             "{}: {}", tr(lang, "🚀 Starting installation", "🚀 Kurulum başlatılıyor"), command)) +
         "\n";
}

std::string wizard_install_done(const providers::CliInstallResult& result) {
  std::string out = style::paint("✅ " + result.message, Color::Green, true) + "\n";
  if (!result.login_hint.empty()) out += "👉 " + style::cyan(result.login_hint) + "\n";
  return out;
}

std::string wizard_install_failed(const providers::CliInstallResult& result) {
  std::string out = style::yellow("⚠️ " + result.message) + "\n";
  if (!result.output.empty()) out += result.output + "\n";
  if (!result.command.empty()) out += "   $ " + style::bold(result.command) + "\n";
  return out;
}

std::string wizard_saved(std::string_view label, Lang lang) {
  return style::paint(tr_format(lang, "🎉 Default provider saved as '{}'!",
                                "🎉 Varsayılan sağlayıcı '{}' olarak "
                                "kaydedildi!",
                                label),
                      Color::Green, true) +
         "\n";
}

std::string wizard_mcp_heading(Lang lang) {
  return "\n" +
         style::paint(tr(lang, "🔌 Updating Vontari MCP integration...",
                         "🔌 Vontari MCP Entegrasyonu güncelleniyor..."),
                      Color::Cyan, true) +
         "\n";
}

std::string wizard_mcp_file(std::string_view path) {
  return "  • " + style::green(path) + "\n";
}

}  // namespace vrr::app::texts
