#include "main/run_texts.hpp"

#include "i18n/tr_format.hpp"
#include "lib_src/fmt.hpp"
#include "providers/installer_spec.hpp"

namespace vrr::app::texts {

namespace {

std::string run_styled(bool color, std::string_view code, std::string_view text) {
  if (!color) return std::string(text);
  return fmt::format("\x1b[{}m{}\x1b[0m", code, text);
}

constexpr std::string_view kBoldCyan = "1;36";
constexpr std::string_view kRed = "31";
constexpr std::string_view kYellow = "33";
constexpr std::string_view kCyan = "36";

}  // namespace

std::string run_executing(std::string_view engine, bool color) {
  return run_styled(color, kBoldCyan, fmt::format("🚀 Executing via {}...", engine)) + "\n";
}

std::string run_failed(std::string_view content, bool color) {
  return "\n" + run_styled(color, kRed, "Execution failed:") + " " + std::string(content) + "\n";
}

std::string not_installed_report(std::string_view engine, Lang lang, bool color) {
  std::string text =
      run_styled(
          color, kYellow,
          tr_format(lang, "⚠️ Selected provider '{}' is not installed on this computer.",
                    "⚠️ Seçili sağlayıcı '{}' bu bilgisayarda kurulu değil.", engine)) +
      "\n";
  if (auto spec = providers::get_install_spec(engine)) {
    text += fmt::format("   {}: {}\n", tr(lang, "Install command", "Kurulum komutu"),
                        run_styled(color, kCyan, providers::guide_command_for_this_os(*spec)));
  }
  text += fmt::format("   {}\n", tr(lang, "For interactive setup run: vontari-ro-rirado setup",
                                    "Etkileşimli kurulum için: vontari-ro-rirado setup"));
  return text;
}

}  // namespace vrr::app::texts
