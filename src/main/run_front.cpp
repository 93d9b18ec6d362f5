#include "main/run_front.hpp"

#include "main/run_texts.hpp"
#include "providers/factory.hpp"

namespace vrr::app {

Task<Status> run_one_off(AppConfig config, RunOptions options, RunTerminal term) {
  const Lang lang = config.resolved_language();
  const std::string engine = options.provider.value_or(config.provider);
  term.out << texts::run_executing(engine, term.color_out) << std::flush;

  AppConfig copy = config;
  if (options.model) copy.model = options.model;
  auto provider = providers::create_provider_with_config(engine, copy);
  const bool available = co_await provider->is_available();

  if (!available) {
    term.err << texts::not_installed_report(engine, lang, term.color_err) << std::flush;
    co_return Status{};
  }

  auto ctx =
      providers::standalone_context(config, "local", "Manual Prompt", "Local User", options.prompt);

  auto result = co_await provider->execute(ctx);
  if (!result) co_return std::move(result).error();
  if (result->success) {
    term.out << "\n" << result->content << "\n" << std::flush;
  } else {
    term.err << texts::run_failed(result->content, term.color_err) << std::flush;
  }
  co_return Status{};
}

}  // namespace vrr::app
