#include "main/bridge_texts.hpp"

#include "i18n/style.hpp"
#include "i18n/tr_format.hpp"
#include "lib_src/fmt.hpp"

namespace vrr::app::texts {

std::string missing_engine_warning(std::string_view engine, Lang lang) {
  return style::yellow(
      tr_format(lang, "⚠️ Selected AI provider '{}' was not found on this system.",
                "⚠️ Seçili yapay zekâ sağlayıcısı '{}' sistemde bulunamadı.", engine));
}

std::string_view setup_question(Lang lang) {
  return tr(lang, "Would you like to run the setup wizard? [Y/n]: ",
            "Kurulum sihirbazını çalıştırmak ister misiniz? [E/h]: ");
}

std::string bridge_start_banner(const AppConfig& config) {
  std::string out = fmt::format(
      "{}\n", style::paint("⚡ Vontari CLI Bridge starting...", style::Color::Magenta, true));
  out += fmt::format("  Provider:   {}\n", style::cyan(config.provider));
  out += fmt::format("  Watch Label: {}\n", style::yellow(config.watch_label));
  out += fmt::format("  API URL:     {}\n", style::blue(config.api_url));
  return out;
}

}  // namespace vrr::app::texts
