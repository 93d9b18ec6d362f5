#include "providers/installer_spec.hpp"

#include "providers/engine.hpp"

namespace vrr::providers {

namespace {

// The vendors' published install scripts and documentation; they belong to the vendors and
// change with them.
constexpr std::string_view kAgySh = "https://antigravity.google/cli/install.sh";
constexpr std::string_view kAgyPs = "https://antigravity.google/cli/install.ps1";
constexpr std::string_view kAgyDocs = "https://antigravity.google/docs/get-started";
constexpr std::string_view kClaudeSh = "https://claude.ai/install.sh";
constexpr std::string_view kClaudePs = "https://claude.ai/install.ps1";
constexpr std::string_view kClaudeDocs = "https://docs.anthropic.com/en/docs/claude-code/overview";
constexpr std::string_view kCodexSh = "https://chatgpt.com/codex/install.sh";
constexpr std::string_view kCodexPs = "https://chatgpt.com/codex/install.ps1";
constexpr std::string_view kCodexDocs = "https://developers.openai.com/codex/cli";

// Makes the string_view constants usable with the `+` chains below, which need a std::string
// operand.
std::string s(std::string_view v) {
  return std::string(v);
}

std::vector<CliInstallSpec> make_specs() {
  std::vector<CliInstallSpec> specs;

  const std::string agy_unix = "curl -fsSL " + s(kAgySh) + " | bash";
  const std::string agy_win = "irm " + s(kAgyPs) + " | iex";
  specs.push_back(CliInstallSpec{
      .provider = s(engine_id(Engine::Antigravity)),
      .binary = s(engine_tool(Engine::Antigravity)),
      .label = "Google Antigravity (agy)",
      .login_hint_tr = "İlk kullanım için terminalde `agy` komutunu çalıştırıp Google hesabınızla "
                       "giriş yapın.",
      .login_hint_en = "Run `agy` in your terminal once to sign in with your Google account.",
      .docs_url = s(kAgyDocs),
      .unix_guide_command = agy_unix,
      .unix_install_command = agy_unix,
      .windows_guide_command = agy_win,
      .windows_install_command = agy_win,
  });

  const std::string claude_unix = "curl -fsSL " + s(kClaudeSh) + " | bash";
  const std::string claude_win = "irm " + s(kClaudePs) + " | iex";
  specs.push_back(CliInstallSpec{
      .provider = s(engine_id(Engine::ClaudeCode)),
      .binary = s(engine_tool(Engine::ClaudeCode)),
      .label = "Anthropic Claude Code (claude)",
      .login_hint_tr = "İlk kullanım için terminalde `claude` komutunu çalıştırıp Anthropic "
                       "hesabınızla giriş yapın.",
      .login_hint_en = "Run `claude` in your terminal once to sign in with your Anthropic account.",
      .docs_url = s(kClaudeDocs),
      .unix_guide_command = claude_unix,
      .unix_install_command = claude_unix,
      .windows_guide_command = claude_win,
      .windows_install_command = claude_win,
  });

  specs.push_back(CliInstallSpec{
      .provider = s(engine_id(Engine::Codex)),
      .binary = s(engine_tool(Engine::Codex)),
      .label = "OpenAI Codex (codex)",
      .login_hint_tr = "İlk kullanım için terminalde `codex login` komutunu çalıştırıp "
                       "OpenAI/ChatGPT hesabınızla giriş yapın.",
      .login_hint_en =
          "Run `codex login` in your terminal once to sign in with your OpenAI/ChatGPT account.",
      .docs_url = s(kCodexDocs),
      .unix_guide_command = "curl -fsSL " + s(kCodexSh) + " | sh",
      .unix_install_command = "if command -v curl >/dev/null 2>&1; then curl -fsSL " + s(kCodexSh) +
                              " | CODEX_NON_INTERACTIVE=true sh; elif command -v npm >/dev/null "
                              "2>&1; then npm install -g @openai/codex; else echo \"curl or npm "
                              "is required\" >&2; exit 1; fi",
      .windows_guide_command = "irm " + s(kCodexPs) + " | iex",
      .windows_install_command = "$env:CODEX_NON_INTERACTIVE='true'; irm " + s(kCodexPs) + " | iex",
  });
  return specs;
}

}  // namespace

const std::vector<CliInstallSpec>& all_install_specs() {
  // Built once, thread-safely, and never changed, so references to the table and its entries stay
  // valid while the program runs normally.
  static const std::vector<CliInstallSpec> specs = make_specs();
  return specs;
}

std::optional<CliInstallSpec> get_install_spec(std::string_view engine) {
  const std::optional<Engine> wanted = engine_from_name(engine);
  if (!wanted) return std::nullopt;
  for (const auto& spec : all_install_specs()) {
    if (spec.provider == engine_id(*wanted)) return spec;
  }
  return std::nullopt;
}

// Returns a reference into `spec`, so the caller must keep that object alive while using the text;
// copying it avoids the question.
const std::string& guide_command_for_this_os(const CliInstallSpec& spec) {
#ifdef _WIN32
  return spec.windows_guide_command;
#else
  return spec.unix_guide_command;
#endif
}

}  // namespace vrr::providers
