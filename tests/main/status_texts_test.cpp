// The `status` report, from the configuration and the engines found.
#include "main/status_texts.hpp"

#include "i18n/style.hpp"

#include <gtest/gtest.h>

namespace vrr::app {
namespace {

class StatusReportTest : public ::testing::Test {
 protected:
  void SetUp() override { style::set_enabled(false); }
};

TEST_F(StatusReportTest, NoAiToolShowsTheInstallCommands) {
  AppConfig c;
  c.language = "en";
  c.api_url = "https://api.example.test";
  c.provider = "codex";
  c.local_api_url = "http://127.0.0.1:11434/v1";
  StatusFacts facts;
  facts.available = {false, false, false, false, true};
  EXPECT_EQ(
      status_report(c, facts),
      "📋 Vontari RO Rirado System Status\n"
      "  API URL:        https://api.example.test\n"
      "  Authenticated:  No (run 'vontari-ro-rirado login')\n"
      "  API Key Ready:  No (Run 'vontari-ro-rirado login' to generate)\n"
      "  Default AI:     codex\n"
      "  Local AI API:   http://127.0.0.1:11434/v1\n"
      "\n"
      "Supported AI Adapters:\n"
      "  • Antigravity (agy)        : Not Found in PATH\n"
      "  • Claude Code (claude)     : Not Found in PATH\n"
      "  • OpenAI Codex (codex)     : Not Found in PATH\n"
      "  • Local AI API (Ollama)    : Not Found in PATH\n"
      "  • Local Shell              : Found & Ready\n"
      "\n"
      "⚠️  No AI CLI installed! Run 'vontari-ro-rirado setup' or install one of the "
      "following:\n"
      "  • Google Antigravity (agy)         -> curl -fsSL "
      "https://antigravity.google/cli/install.sh | bash\n"
      "  • Anthropic Claude Code (claude)   -> curl -fsSL https://claude.ai/install.sh | "
      "bash\n"
      "  • OpenAI Codex (codex)             -> curl -fsSL https://chatgpt.com/codex/install.sh "
      "| sh\n");
}

TEST_F(StatusReportTest, SettingsAndOneToolHasNoHint) {
  AppConfig c;
  c.language = "tr";
  c.api_url = "https://api.example.test";
  c.token = "";  // present, even empty
  c.api_key = "k";
  c.api_secret = "s";
  c.model = "gpt-5";
  c.workspace_dir = "/work/space";
  StatusFacts facts;
  facts.available = {false, true, false, false, true};
  facts.restricted_paths = std::vector<std::string>{"/Users/u/Desktop", "/Users/u/Documents"};
  const std::string r = status_report(c, facts);
  EXPECT_NE(r.find("  Authenticated:  Yes\n  API Key Ready:  Yes (MCP Enabled)\n"
                   "  Default AI:     antigravity\n  Default Model:  gpt-5\n"
                   "  Workspace Dir:  /work/space\n"
                   "  macOS Access:   ⚠️ Restricted (/Users/u/Desktop, /Users/u/Documents) — "
                   "Grant Full Disk Access in System Settings\n"),
            std::string::npos)
      << r;
  EXPECT_NE(r.find("  • Claude Code (claude)     : Found & Ready\n"), std::string::npos);
  EXPECT_EQ(r.find("AI CLI"), std::string::npos);
}

TEST_F(StatusReportTest, HintFollowsTheConfiguredLanguage) {
  AppConfig c;
  c.language = "tr";
  StatusFacts facts;
  const std::string r = status_report(c, facts);
  EXPECT_NE(
      r.find("\n⚠️  Kurulu bir AI CLI bulunamadı! Kurmak için 'vontari-ro-rirado setup' "
             "çalıştırın veya aşağıdakilerden birini kurun:\n"),
      std::string::npos);
  // The rest of the report is English only.
  EXPECT_NE(r.find("Supported AI Adapters:"), std::string::npos);
}

}  // namespace
}  // namespace vrr::app
