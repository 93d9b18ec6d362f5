#include "providers/factory.hpp"

#include "providers/pending_engine.hpp"
#include "providers/shell.hpp"
#include "util/strings.hpp"

namespace vrr::providers {

namespace {

enum class EngineKind { Antigravity, Codex, Shell, ClaudeCode, LocalApi };

// The factory's own table, narrower than the alias table: callers pass canonical ids.
EngineKind engine_kind(std::string_view name) {
  const std::string n = to_lower_ascii(name);
  if (n == "agy" || n == "antigravity") return EngineKind::Antigravity;
  if (n == "codex" || n == "openai") return EngineKind::Codex;
  if (n == "shell") return EngineKind::Shell;
  if (n == "claude" || n == "claude-code") return EngineKind::ClaudeCode;
  if (n == "ollama" || n == "lmstudio" || n == "local-api" || n == "openai-compatible") {
    return EngineKind::LocalApi;
  }
  return EngineKind::Antigravity;
}

std::unique_ptr<AiProvider> antigravity(std::optional<std::string> model) {
  return std::make_unique<PendingToolProvider>("antigravity", "agy", "Antigravity",
                                               "Antigravity CLI", std::move(model));
}

std::unique_ptr<AiProvider> make_engine(EngineKind kind, std::optional<std::string> model) {
  switch (kind) {
    case EngineKind::Codex:
      return std::make_unique<PendingToolProvider>("codex", "codex", "OpenAI Codex", "OpenAI Codex",
                                                   std::move(model));
    case EngineKind::Shell:
      return std::make_unique<ShellProvider>();
    case EngineKind::ClaudeCode:
      return std::make_unique<PendingToolProvider>("claude-code", "claude", "Claude Code",
                                                   "Claude Code", std::move(model));
    case EngineKind::LocalApi:
      // The local API engine is wired into this branch when it lands.
      return antigravity(std::move(model));
    case EngineKind::Antigravity:
      break;
  }
  return antigravity(std::move(model));
}

}  // namespace

std::unique_ptr<AiProvider> create_provider(std::string_view name,
                                            const std::optional<std::string>& model) {
  return make_engine(engine_kind(name), non_blank(model));
}

std::unique_ptr<AiProvider> create_provider_with_config(std::string_view name,
                                                        const AppConfig& config) {
  return make_engine(engine_kind(name), non_blank(config.model));
}

}  // namespace vrr::providers
