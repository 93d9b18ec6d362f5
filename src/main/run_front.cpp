#include "main/run_front.hpp"

#include "lib_src/fmt.hpp"
#include "providers/factory.hpp"
#include "providers/installer_spec.hpp"

namespace vrr::app {

namespace {

std::string styled(bool color, std::string_view code, std::string_view text) {
  if (!color) return std::string(text);
  return fmt::format("\x1b[{}m{}\x1b[0m", code, text);
}

constexpr std::string_view kBoldCyan = "1;36";
constexpr std::string_view kRed = "31";
constexpr std::string_view kYellow = "33";
constexpr std::string_view kCyan = "36";

}  // namespace

std::string not_installed_report(std::string_view engine, Lang lang, bool color) {
  std::string text =
      styled(
          color, kYellow,
          fmt::format(fmt::runtime(tr(
                          lang, "⚠️ Selected provider '{}' is not installed on this computer.",
                          "⚠️ Seçili sağlayıcı '{}' bu bilgisayarda kurulu değil.")),
                      engine)) +
      "\n";
  if (auto spec = providers::get_install_spec(engine)) {
    text += fmt::format("   {}: {}\n", tr(lang, "Install command", "Kurulum komutu"),
                        styled(color, kCyan, providers::guide_command_for_this_os(*spec)));
  }
  text += fmt::format("   {}\n", tr(lang, "For interactive setup run: vontari-ro-rirado setup",
                                    "Etkileşimli kurulum için: vontari-ro-rirado setup"));
  return text;
}

Task<Status> run_one_off(AppConfig config, RunOptions options, RunTerminal term) {
  const Lang lang = config.resolved_language();
  const std::string engine = options.provider.value_or(config.provider);
  term.out << styled(term.color_out, kBoldCyan, fmt::format("🚀 Executing via {}...", engine))
           << "\n"
           << std::flush;

  AppConfig copy = config;
  if (options.model) copy.model = options.model;
  auto provider = providers::create_provider_with_config(engine, copy);
  const bool available = co_await provider->is_available();

  if (!available) {
    term.err << not_installed_report(engine, lang, term.color_err) << std::flush;
    co_return Status{};
  }

  auto ctx =
      providers::standalone_context(config, "local", "Manual Prompt", "Local User", options.prompt);

  auto result = co_await provider->execute(ctx);
  if (!result) co_return std::move(result).error();
  if (result->success) {
    term.out << "\n" << result->content << "\n" << std::flush;
  } else {
    term.err << "\n"
             << styled(term.color_err, kRed, "Execution failed:") << " " << result->content << "\n"
             << std::flush;
  }
  co_return Status{};
}

}  // namespace vrr::app
