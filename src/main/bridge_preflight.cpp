#include "main/bridge_preflight.hpp"

#include "main/bridge_texts.hpp"
#include "main/setup_wizard.hpp"
#include "main/terminal_answers.hpp"

#include <iostream>

namespace vrr::app {

Task<Result<AppConfig>> offer_setup_wizard(AppConfig config, PreflightHooks hooks) {
  const Lang lang = config.resolved_language();
  hooks.out << texts::missing_engine_warning(config.provider, lang) << "\n"
            << texts::setup_question(lang) << std::flush;
  Task<std::optional<std::string>> read = hooks.read_line();
  const std::optional<std::string> answer = co_await std::move(read);
  if (!is_yes_answer(answer_text(answer))) co_return config;

  Task<Status> wizard = hooks.run_setup(config);
  if (Status ran = co_await std::move(wizard); !ran) co_return std::move(ran).error();
  // The wizard saved the engine to use; what the command line said about the label and shell
  // approval still holds.
  AppConfig reloaded = hooks.load_config();
  reloaded.watch_label = config.watch_label;
  reloaded.auto_approve_shell = reloaded.auto_approve_shell || config.auto_approve_shell;
  co_return reloaded;
}

Task<Result<AppConfig>> offer_setup_wizard(AppConfig config) {
  PreflightHooks hooks{std::cout, read_answer_line,
                       [](AppConfig c) { return run_setup(std::move(c)); }, AppConfig::load};
  co_return co_await offer_setup_wizard(std::move(config), std::move(hooks));
}

}  // namespace vrr::app
