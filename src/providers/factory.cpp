#include "providers/factory.hpp"

#include "providers/antigravity.hpp"
#include "providers/claude.hpp"
#include "providers/codex.hpp"
#include "providers/local_api.hpp"
#include "providers/shell.hpp"
#include "util/strings.hpp"

namespace vrr::providers {

namespace {

// The local API engine's settings; the rest of the table only needs the model.
struct LocalApiSettings {
  std::string base_url;
  std::optional<std::string> api_key;
  Lang lang;
};

std::unique_ptr<AiProvider> make_engine(Engine kind, std::optional<std::string> model,
                                        const LocalApiSettings& local) {
  switch (kind) {
    case Engine::Codex:
      return std::make_unique<CodexProvider>(std::move(model));
    case Engine::Shell:
      return std::make_unique<ShellProvider>();
    case Engine::ClaudeCode:
      return std::make_unique<ClaudeCodeProvider>(std::move(model));
    case Engine::LocalApi: {
      auto engine =
          std::make_unique<LocalApiProvider>(local.base_url, local.api_key, std::move(model));
      engine->set_language(local.lang);
      return engine;
    }
    case Engine::Antigravity:
      break;
  }
  return std::make_unique<AntigravityProvider>(std::move(model));
}

}  // namespace

std::unique_ptr<AiProvider> create_provider(std::string_view name,
                                            const std::optional<std::string>& model) {
  return make_engine(
      factory_engine(name), non_blank(model),
      LocalApiSettings{std::string(kDefaultLocalApiUrl), std::nullopt, detect_system_lang()});
}

std::unique_ptr<AiProvider> create_provider_with_config(std::string_view name,
                                                        const AppConfig& config) {
  return create_provider_with_config(factory_engine(name), config);
}

std::unique_ptr<AiProvider> create_provider_with_config(Engine engine, const AppConfig& config) {
  return make_engine(
      engine, non_blank(config.model),
      LocalApiSettings{config.local_api_url, config.local_api_key, lang_from_opt(config.language)});
}

ExecutionContext standalone_context(const AppConfig& config, std::string room_id,
                                    std::string room_title, std::string sender_name,
                                    std::string prompt) {
  // Fields not assigned here keep the defaults of ExecutionContext. The by-value strings are moved
  // in, while the configuration's values are copied so that `config` stays intact.
  ExecutionContext ctx;
  ctx.room_id = std::move(room_id);
  ctx.room_title = std::move(room_title);
  ctx.prompt = std::move(prompt);
  ctx.api_base_url = config.api_url;
  ctx.sender_name = std::move(sender_name);
  ctx.workspace_dir = config.workspace_dir;
  ctx.api_key = config.api_key;
  ctx.api_secret = config.api_secret;
  ctx.token = config.token;
  return ctx;
}

}  // namespace vrr::providers
