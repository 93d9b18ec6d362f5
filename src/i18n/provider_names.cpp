/*
 * Resolves engine names through one alias table and derives the display name from the canonical id
 * found there. Because display names start from the same lookup, a new alias needs only a table
 * row, whereas a new canonical id also needs its own branch in provider_display_name or it is
 * shown as Antigravity.
 */
#include "i18n/provider_names.hpp"

#include "i18n/lang.hpp"
#include "util/strings.hpp"

#include <array>
#include <utility>

namespace vrr {

std::optional<std::string> normalize_provider_name(std::string_view name) {
  // The size must match the rows: a spare slot would hold an empty alias, and an empty name would
  // then match it and return an empty id instead of nothing.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kAliases{{
      {"antigravity", "antigravity"},
      {"agy", "antigravity"},
      {"gemini", "antigravity"},
      {"claude-code", "claude-code"},
      {"claude", "claude-code"},
      {"claudecode", "claude-code"},
      {"anthropic", "claude-code"},
      {"codex", "codex"},
      {"openai", "codex"},
      {"local-api", "local-api"},
      {"local", "local-api"},
      {"ollama", "local-api"},
      {"lmstudio", "local-api"},
      {"lm-studio", "local-api"},
      {"yerel", "local-api"},
      {"openai-compatible", "local-api"},
      {"shell", "shell"},
      {"terminal", "shell"},
      {"bash", "shell"},
      {"sh", "shell"},
  }};
  // Only the input is folded, so aliases must be written in lower case.
  std::string key = to_lower_ascii(trim(name));
  for (const auto& [alias, canonical] : kAliases) {
    if (key == alias) return std::string(canonical);
  }
  return std::nullopt;
}

std::string provider_display_name(std::string_view engine, Lang lang) {
  std::string canonical = normalize_provider_name(engine).value_or("antigravity");
  if (canonical == "claude-code") return "Claude Code";
  if (canonical == "codex") return "OpenAI Codex";
  if (canonical == "local-api") {
    return std::string(
        tr(lang, "Local AI API (Ollama / LM Studio)", "Yerel AI API (Ollama / LM Studio)"));
  }
  if (canonical == "shell") {
    return std::string(tr(lang, "Local Terminal (Shell)", "Yerel Terminal (Shell)"));
  }
  return "Antigravity (agy)";
}

}  // namespace vrr
