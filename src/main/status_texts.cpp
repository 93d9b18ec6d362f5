#include "main/status_texts.hpp"

#include "i18n/style.hpp"
#include "lib_src/fmt.hpp"
#include "providers/installer.hpp"
#include "util/strings.hpp"

#include <fmt/ranges.h>

namespace vrr::app {

const std::array<StatusAdapter, 5>& status_adapters() {
  static const std::array<StatusAdapter, 5> adapters{{
      {"Antigravity (agy)", Engine::Antigravity},
      {"Claude Code (claude)", Engine::ClaudeCode},
      {"OpenAI Codex (codex)", Engine::Codex},
      {"Local AI API (Ollama)", Engine::LocalApi},
      {"Local Shell", Engine::Shell},
  }};
  return adapters;
}

std::string pad_right(std::string_view text, std::size_t width) {
  std::string out(text);
  const std::size_t length = utf8_length(text);
  if (length < width) out.append(width - length, ' ');
  return out;
}

std::string status_report(const AppConfig& config, const StatusFacts& facts) {
  using style::Color;
  std::string r = style::paint("📋 Vontari RO Rirado System Status", Color::Cyan, true) + "\n";
  r += fmt::format("  API URL:        {}\n", config.api_url);
  r += fmt::format(
      "  Authenticated:  {}\n",
      config.token ? style::green("Yes") : style::yellow("No (run 'vontari-ro-rirado login')"));
  r += fmt::format("  API Key Ready:  {}\n",
                   config.api_key && config.api_secret
                       ? style::green("Yes (MCP Enabled)")
                       : style::yellow("No (Run 'vontari-ro-rirado login' to generate)"));
  r += fmt::format("  Default AI:     {}\n", style::cyan(config.provider));
  if (config.model) r += fmt::format("  Default Model:  {}\n", style::cyan(*config.model));
  if (config.workspace_dir) {
    r += fmt::format("  Workspace Dir:  {}\n", style::cyan(*config.workspace_dir));
  }
  if (facts.restricted_paths) {
    r += fmt::format("  macOS Access:   {}\n",
                     style::yellow(fmt::format(
                         "⚠️ Restricted ({}) — Grant Full Disk Access in System Settings",
                         fmt::join(*facts.restricted_paths, ", "))));
  }
  r += fmt::format("  Local AI API:   {}\n", config.local_api_url);

  r += fmt::format("\n{}\n", style::bold("Supported AI Adapters:"));
  const auto& adapters = status_adapters();
  for (std::size_t i = 0; i < adapters.size(); ++i) {
    r += fmt::format(
        "  • {} : {}\n", pad_right(adapters[i].label, 24),
        facts.available[i] ? style::green("Found & Ready") : style::red("Not Found in PATH"));
  }

  // The first three are the AI command-line tools.
  if (!facts.available[0] && !facts.available[1] && !facts.available[2]) {
    const Lang lang = config.resolved_language();
    r += fmt::format(
        "\n{}\n",
        style::paint(
            tr(lang,
               "⚠️  No AI CLI installed! Run 'vontari-ro-rirado setup' or install one "
               "of the following:",
               "⚠️  Kurulu bir AI CLI bulunamadı! Kurmak için 'vontari-ro-rirado setup' "
               "çalıştırın veya aşağıdakilerden birini kurun:"),
            Color::Yellow, true));
    for (const auto& spec : providers::all_install_specs()) {
      r += fmt::format("  • {} -> {}\n", pad_right(spec.label, 32),
                       style::cyan(providers::guide_command_for_this_os(spec)));
    }
  }
  return r;
}

}  // namespace vrr::app
