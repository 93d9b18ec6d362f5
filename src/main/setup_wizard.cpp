#include "main/setup_wizard.hpp"

#include "i18n/style.hpp"
#include "lib_src/fmt.hpp"
#include "main/status_report.hpp"
#include "main/terminal_answers.hpp"
#include "mcp/configure.hpp"
#include "providers/factory.hpp"

#include <iostream>

namespace vrr::app {

namespace {

using style::Color;

const std::string kRule(60, '-');

std::string menu_line(const WizardEntry& entry, bool installed, Lang lang) {
  return fmt::format(" [{}] {} [{}]\n", entry.number, pad_right(entry.label, 35),
                     installed ? style::green(tr(lang, "✅ Installed", "✅ Kurulu"))
                               : style::red(tr(lang, "❌ Not Installed", "❌ Kurulu Değil")));
}

// Runs the installation and reports it; the outcome does not change what is saved.
Task<void> install_and_report(const WizardEntry& entry, const std::string& command, Lang lang,
                              SetupTerminal& term, SetupActions& actions) {
  term.out << style::cyan(fmt::format(
                  "{}: {}", tr(lang, "🚀 Starting installation", "🚀 Kurulum başlatılıyor"), command))
           << "\n"
           << std::flush;
  Task<providers::CliInstallResult> install = actions.install(entry.engine, lang);
  providers::CliInstallResult result = co_await std::move(install);
  if (result.success && result.installed) {
    term.out << style::paint("✅ " + result.message, Color::Green, true) << "\n";
    if (!result.login_hint.empty()) term.out << "👉 " << style::cyan(result.login_hint) << "\n";
    term.out << std::flush;
    co_return;
  }
  term.out << std::flush;
  term.err << style::yellow("⚠️ " + result.message) << "\n";
  if (!result.output.empty()) term.err << result.output << "\n";
  if (!result.command.empty()) term.err << "   $ " << style::bold(result.command) << "\n";
  term.err << std::flush;
}

}  // namespace

std::vector<WizardEntry> wizard_entries(Lang lang) {
  std::vector<WizardEntry> entries;
  for (const auto& spec : providers::all_install_specs()) {
    entries.push_back(WizardEntry{std::to_string(entries.size() + 1), spec.label, spec.provider,
                                  providers::guide_command_for_this_os(spec)});
  }
  entries.push_back(
      WizardEntry{std::to_string(entries.size() + 1),
                  std::string(tr(lang, "Local Terminal (Shell)", "Yerel Komut Satırı (Shell)")),
                  std::string(engine_id(Engine::Shell)), std::nullopt});
  return entries;
}

SetupActions default_setup_actions() {
  SetupActions a;
  a.is_available = [](std::string engine) -> Task<bool> {
    auto provider = providers::create_provider(engine, std::nullopt);
    co_return co_await provider->is_available();
  };
  a.install = [](std::string engine, Lang lang) {
    return providers::install_ai_cli(std::move(engine), lang);
  };
  a.save_provider = AppConfig::save_provider;
  a.update_mcp = mcp::configure_all_mcp;
  return a;
}

Task<Status> run_setup(AppConfig config, SetupTerminal term, SetupActions actions) {
  const Lang lang = config.resolved_language();
  term.out << style::paint(tr(lang, "🔧 Vontari RO Rirado - AI Provider Setup Wizard",
                              "🔧 Vontari RO Rirado - Yapay Zekâ Sağlayıcı Kurulum Sihirbazı"),
                           Color::Cyan, true)
           << "\n"
           << kRule << "\n";

  const std::vector<WizardEntry> entries = wizard_entries(lang);
  bool any_tool = false;
  for (const auto& entry : entries) {
    Task<bool> check = actions.is_available(entry.engine);
    const bool installed = co_await std::move(check);
    // The AI tools are the entries with an install command.
    if (installed && entry.install_command) any_tool = true;
    term.out << menu_line(entry, installed, lang);
  }
  term.out << kRule << "\n";
  if (!any_tool) {
    term.out << style::yellow(
                    tr(lang,
                       "⚠️  No AI CLI is installed on this computer yet. Choose 1-3 "
                       "below to install one automatically.",
                       "⚠️  Bilgisayarınızda henüz kurulu bir AI CLI bulunamadı. Devam "
                       "etmek için 1-3 arasından bir araç seçip otomatik kurabilirsiniz."))
             << "\n";
  }

  term.out << tr(lang, "Select the provider to use (1-4): ",
                 "Kullanmak istediğiniz sağlayıcıyı seçin (1-4): ")
           << std::flush;
  Task<std::optional<std::string>> read_choice = term.read_line();
  const std::string choice = answer_text(co_await std::move(read_choice));
  const WizardEntry* chosen = nullptr;
  for (const auto& entry : entries) {
    if (entry.number == choice) chosen = &entry;
  }
  if (chosen == nullptr) {
    term.out << tr(lang, "Invalid selection.", "Geçersiz seçim yapıldı.") << "\n" << std::flush;
    co_return Status{};
  }

  Task<bool> check = actions.is_available(chosen->engine);
  const bool available = co_await std::move(check);
  if (!available && chosen->install_command) {
    const std::string& command = *chosen->install_command;
    term.out << "\n"
             << style::yellow(chosen->label) << " "
             << tr(lang, "was not found on your system.", "sisteminizde bulunamadı.") << "\n";
    term.out << fmt::format(
                    "{} (`{}`) {}: ",
                    tr(lang, "Install automatically now?", "Şimdi otomatik olarak kurulsun mu?"),
                    command, tr(lang, "[Y/n]", "[E/h]"))
             << std::flush;
    Task<std::optional<std::string>> read_consent = term.read_line();
    const std::string consent = answer_text(co_await std::move(read_consent));
    if (is_yes_answer(consent)) {
      Task<void> install = install_and_report(*chosen, command, lang, term, actions);
      co_await std::move(install);
    }
  }

  // Saved whether or not an installation ran or succeeded: the choice is the user's.
  if (Status saved = actions.save_provider(chosen->engine); !saved) {
    term.out << std::flush;
    co_return saved;
  }
  term.out << style::paint(fmt::format(fmt::runtime(tr(lang, "🎉 Default provider saved as '{}'!",
                                                       "🎉 Varsayılan sağlayıcı '{}' olarak "
                                                       "kaydedildi!")),
                                       chosen->label),
                           Color::Green, true)
           << "\n";

  if (config.api_key && config.api_secret) {
    term.out << "\n"
             << style::paint(tr(lang, "🔌 Updating Vontari MCP integration...",
                                "🔌 Vontari MCP Entegrasyonu güncelleniyor..."),
                             Color::Cyan, true)
             << "\n"
             << std::flush;
    const std::vector<std::string> written =
        actions.update_mcp(*config.api_key, *config.api_secret, config.api_url);
    for (const auto& path : written) {
      term.out << "  • " << style::green(path) << "\n";
    }
  }
  term.out << std::flush;
  co_return Status{};
}

Task<Status> run_setup(AppConfig config) {
  SetupTerminal term{std::cout, std::cerr, read_answer_line};
  co_return co_await run_setup(std::move(config), term, default_setup_actions());
}

}  // namespace vrr::app
