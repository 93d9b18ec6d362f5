#include "main/setup_wizard.hpp"

#include "main/setup_texts.hpp"
#include "main/terminal_answers.hpp"
#include "mcp/configure.hpp"
#include "providers/factory.hpp"

#include <iostream>

namespace vrr::app {

namespace {

// Runs the installation and reports it; the outcome does not change what is saved.
Task<void> install_and_report(const WizardEntry& entry, const std::string& command, Lang lang,
                              SetupTerminal& term, SetupActions& actions) {
  term.out << texts::wizard_install_start(command, lang) << std::flush;
  Task<providers::CliInstallResult> install = actions.install(entry.engine, lang);
  providers::CliInstallResult result = co_await std::move(install);
  if (result.success && result.installed) {
    term.out << texts::wizard_install_done(result) << std::flush;
    co_return;
  }
  term.out << std::flush;
  term.err << texts::wizard_install_failed(result) << std::flush;
}

}  // namespace

std::vector<WizardEntry> wizard_entries(Lang lang) {
  std::vector<WizardEntry> entries;
  for (const auto& spec : providers::all_install_specs()) {
    entries.push_back(WizardEntry{std::to_string(entries.size() + 1), spec.label, spec.provider,
                                  providers::guide_command_for_this_os(spec)});
  }
  entries.push_back(WizardEntry{std::to_string(entries.size() + 1),
                                std::string(texts::shell_entry_label(lang)),
                                std::string(engine_id(Engine::Shell)), std::nullopt});
  return entries;
}

SetupActions default_setup_actions() {
  SetupActions a;
  // The name is taken by value so that it lives in the coroutine frame while the check is awaited.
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
  term.out << texts::wizard_header(lang);

  const std::vector<WizardEntry> entries = wizard_entries(lang);
  bool any_tool = false;
  for (const auto& entry : entries) {
    Task<bool> check = actions.is_available(entry.engine);
    const bool installed = co_await std::move(check);
    // The AI tools are the entries with an install command.
    if (installed && entry.install_command) any_tool = true;
    term.out << texts::wizard_menu_line(entry.number, entry.label, installed, lang);
  }
  term.out << texts::wizard_menu_end();
  if (!any_tool) term.out << texts::wizard_no_tool(lang);

  term.out << texts::wizard_choice_question(lang) << std::flush;
  Task<std::optional<std::string>> read_choice = term.read_line();
  const std::string choice = answer_text(co_await std::move(read_choice));
  const WizardEntry* chosen = nullptr;
  for (const auto& entry : entries) {
    if (entry.number == choice) chosen = &entry;
  }
  if (chosen == nullptr) {
    term.out << texts::wizard_invalid_choice(lang) << std::flush;
    co_return Status{};
  }

  Task<bool> check = actions.is_available(chosen->engine);
  const bool available = co_await std::move(check);
  if (!available && chosen->install_command) {
    const std::string& command = *chosen->install_command;
    term.out << texts::wizard_tool_missing(chosen->label, lang);
    term.out << texts::wizard_install_question(command, lang) << std::flush;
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
  term.out << texts::wizard_saved(chosen->label, lang);

  if (config.api_key && config.api_secret) {
    term.out << texts::wizard_mcp_heading(lang) << std::flush;
    const std::vector<std::string> written =
        actions.update_mcp(*config.api_key, *config.api_secret, config.api_url);
    for (const auto& path : written) term.out << texts::wizard_mcp_file(path);
  }
  term.out << std::flush;
  co_return Status{};
}

// Binds the dialogue to the real terminal; the three arguments select the other overload, so this
// does not call itself.
Task<Status> run_setup(AppConfig config) {
  SetupTerminal term{std::cout, std::cerr, read_answer_line};
  co_return co_await run_setup(std::move(config), term, default_setup_actions());
}

}  // namespace vrr::app
