// `status`, `setup` and the `bridge` wizard question through the real binary, with answers
// piped into standard input and PATH chosen so that the AI tools are found or not. Installing
// runs the real recipe against a stand-in `curl` that serves a local script: nothing is
// downloaded.

#include "config/app_config.hpp"
#include "fakes/test_env.hpp"
#include "fakes/tools/fake_tools.hpp"
#include "main/binary_runner.hpp"
#include "util/files.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace vrr::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vrr::testing::BinaryResult;
using vrr::testing::BinaryRun;
using vrr::testing::run_binary;

// The parent folders come first, because opening an output stream does not create them. The stream
// is a temporary, closed at the end of its statement, so the text is on disk before the mode is
// set; 0755 lets the file be found and run through PATH.
void write_executable(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
  ::chmod(p.c_str(), 0755);
}

// Reads back what a finished run saved in its home folder. A file that cannot be read gives an
// empty result, so a test can tell "nothing saved" from a saved provider.
std::optional<StoredCredentials> stored(const BinaryResult& r) {
  const auto file = r.home / ".vontari" / "credentials.json";
  auto text = read_file(file);
  if (!text) return std::nullopt;
  return StoredCredentials::parse(*text);
}

// No AI tool on this PATH or in the fresh home folder, unless `path` says otherwise.
BinaryRun terminal(std::vector<std::string> args, std::string stdin_data = "",
                   std::string path = "/usr/bin:/bin") {
  BinaryRun r;
  r.args = std::move(args);
  r.stdin_data = std::move(stdin_data);
  // The language is fixed because the tests compare the printed text literally, whatever the
  // locale of the machine they run on.
  r.env = {{"VONTARI_LANG", "en"},
           {"PATH", path},
           {"VONTARI_API_URL", "https://api.example.test"},
           // Nothing answers here, so the local API engine is not available.
           {"VONTARI_LOCAL_API_URL", "http://127.0.0.1:9/v1"}};
  // These could leak in from the shell that starts the tests and change the result, such as a
  // token that turns the "Authenticated" line into "Yes".
  r.unset = {"VONTARI_AI_PROVIDER", "VONTARI_AI_MODEL",   "VONTARI_WORKSPACE_DIR", "VONTARI_TOKEN",
             "VONTARI_API_KEY",     "VONTARI_API_SECRET", "VONTARI_SECRET_KEY",    "NO_COLOR",
             "CLICOLOR_FORCE",      "VONTARI_WATCH_LABEL"};
  return r;
}

// A name must not stand in both lists. terminal() puts VONTARI_TOKEN among the names to unset, for
// example, so giving it a value also takes it off that list. For a name that is not listed there,
// the erase does nothing.
void set_env(BinaryRun& run, const std::string& name, const std::string& value) {
  run.env[name] = value;
  std::erase(run.unset, name);
}

// ---- status ----

TEST(StatusCommand, WithoutAnyAiToolTellsHowToInstallOne) {
  // The whole output is compared, so a changed column width, order or install command fails here.
  // A missing tool is no error: the exit code stays 0, and the default engine is named even though
  // it was not found.
  auto r = run_binary(terminal({"status"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "📋 Vontari RO Rirado System Status\n"
            "  API URL:        https://api.example.test\n"
            "  Authenticated:  No (run 'vontari-ro-rirado login')\n"
            "  API Key Ready:  No (Run 'vontari-ro-rirado login' to generate)\n"
            "  Default AI:     antigravity\n"
            "  Local AI API:   http://127.0.0.1:9/v1\n"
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
            "  • OpenAI Codex (codex)             -> curl -fsSL "
            "https://chatgpt.com/codex/install.sh | sh\n");
  // The warning about missing tools belongs to standard output; nothing may go to the error
  // stream.
  EXPECT_EQ(r.err, "");
}

TEST(StatusCommand, FoundToolsAndAnEmptyTokenCount) {
  test::TempDir home_dir("vrr-status");
  const fs::path home = home_dir.path();
  fs::create_directories(home / ".vontari");
  // Only the default provider is set on top of the empty credentials, so the "codex" line in the
  // output must come from this file.
  StoredCredentials c = StoredCredentials::empty("");
  c.default_provider = "codex";
  // The temporary stream closes at the end of this statement, so the JSON is complete before the
  // binary starts and reads it.
  std::ofstream(home / ".vontari" / "credentials.json") << c.to_json();

  // The folder of fake tools stands first in PATH, so its programs win over real ones of the same
  // name in the system folders.
  BinaryRun run = terminal({"status"}, "", test::fake_tools_dir() + ":/usr/bin:/bin");
  run.home = home;
  // Set but empty is not the same as unset. The "Yes" expected below shows that the variable's
  // presence counts, not its content.
  set_env(run, "VONTARI_TOKEN", "");
  auto r = run_binary(run);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("  Authenticated:  Yes\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  Default AI:     codex\n"), std::string::npos);
  // The three lines are searched for as one text, which also checks their order and that nothing
  // stands between them.
  EXPECT_NE(r.out.find("  • Antigravity (agy)        : Found & Ready\n"
                       "  • Claude Code (claude)     : Found & Ready\n"
                       "  • OpenAI Codex (codex)     : Found & Ready\n"),
            std::string::npos);
  // find() returns npos when the text is absent, so this equality asserts that no install hint is
  // shown.
  EXPECT_EQ(r.out.find("No AI CLI"), std::string::npos);
}

// ---- setup ----

const char* kMenu =
    "🔧 Vontari RO Rirado - AI Provider Setup Wizard\n"
    "------------------------------------------------------------\n"
    " [1] Google Antigravity (agy)            [❌ Not Installed]\n"
    " [2] Anthropic Claude Code (claude)      [❌ Not Installed]\n"
    " [3] OpenAI Codex (codex)                [❌ Not Installed]\n"
    " [4] Local Terminal (Shell)              [✅ Installed]\n"
    "------------------------------------------------------------\n"
    "⚠️  No AI CLI is installed on this computer yet. Choose 1-3 below to install one "
    "automatically.\n"
    "Select the provider to use (1-4): ";

// Choice 4 is the one engine marked as installed, so no install question follows. The answer comes
// through a pipe and is not echoed, which is why the success line directly follows the prompt
// without a line break.
TEST(SetupCommand, SavesTheChosenEngine) {
  auto r = run_binary(terminal({"setup"}, "4\n"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, std::string(kMenu) + "🎉 Default provider saved as 'Local Terminal (Shell)'!\n");
  auto saved = stored(r);
  // Stops the test here if nothing was saved, since the next line dereferences the result.
  ASSERT_TRUE(saved);
  // The menu's label is for display; the file holds the engine's short id.
  EXPECT_EQ(saved->default_provider, "shell");
}

TEST(SetupCommand, AnEndedInputIsAnInvalidChoiceAndSavesNothing) {
  auto r = run_binary(terminal({"setup"}, ""));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The question's line is ended as if Enter had been pressed.
  EXPECT_EQ(r.out, std::string(kMenu) + "\nInvalid selection.\n");
  EXPECT_FALSE(fs::exists(r.home / ".vontari" / "credentials.json"));
}

// "3" picks Codex and "n" answers the install question. Refusing affects only the installation:
// the choice is saved all the same.
TEST(SetupCommand, DecliningTheInstallationStillSavesTheEngine) {
  auto r = run_binary(terminal({"setup"}, "3\nn\n"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, std::string(kMenu) +
                       "\nOpenAI Codex (codex) was not found on your system.\n"
                       "Install automatically now? (`curl -fsSL "
                       "https://chatgpt.com/codex/install.sh | sh`) [Y/n]: "
                       "🎉 Default provider saved as 'OpenAI Codex (codex)'!\n");
  EXPECT_EQ(stored(r)->default_provider, "codex");
}

TEST(SetupCommand, InstallsAMissingToolThroughItsVendorScript) {
  test::TempDir bin("vrr-curl");
  // Serves Claude Code's install script: it puts `claude` into ~/.local/bin, where the real
  // installer puts it and where the runner looks for it.
  write_executable(bin.path() / "curl",
                   "#!/bin/sh\n"
                   "[ \"$1\" = -fsSL ] && [ \"$2\" = https://claude.ai/install.sh ] || exit 6\n"
                   "cat <<'EOF'\n"
                   "mkdir -p \"$HOME/.local/bin\"\n"
                   "printf '#!/bin/sh\\necho 1.0.0\\n' > \"$HOME/.local/bin/claude\"\n"
                   "chmod +x \"$HOME/.local/bin/claude\"\n"
                   "echo 'Claude Code successfully installed!'\n"
                   "EOF\n");
  // "2" picks Claude Code, and the empty line accepts the default answer, the capital Y in [Y/n].
  // The system folders stay in PATH because the recipe and the served script need bash, cat, mkdir
  // and chmod.
  BinaryRun run = terminal({"setup"}, "2\n\n", bin.str() + ":/usr/bin:/bin");
  // With a key and a secret set, the expected output goes on to the MCP update, which does not
  // appear in the runs above that have neither.
  set_env(run, "VONTARI_API_KEY", "key");
  set_env(run, "VONTARI_API_SECRET", "secret");
  auto r = run_binary(run);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The script's own line "Claude Code successfully installed!" is missing from this exact text: a
  // successful installer's output is not passed on. The provider is saved before the MCP files are
  // updated.
  EXPECT_EQ(r.out, std::string(kMenu) +
                       "\nAnthropic Claude Code (claude) was not found on your system.\n"
                       "Install automatically now? (`curl -fsSL https://claude.ai/install.sh | "
                       "bash`) [Y/n]: "
                       "🚀 Starting installation: curl -fsSL https://claude.ai/install.sh | bash\n"
                       "✅ Anthropic Claude Code (claude) installed successfully.\n"
                       "👉 Run `claude` in your terminal once to sign in with your Anthropic "
                       "account.\n"
                       "🎉 Default provider saved as 'Anthropic Claude Code (claude)'!\n"
                       "\n"
                       "🔌 Updating Vontari MCP integration...\n"
                       "  • Antigravity (~/.gemini/antigravity/mcp_config.json)\n"
                       "  • Antigravity Global (~/.gemini/config/mcp_config.json)\n"
                       "  • Claude Code (~/.claude.json)\n"
                       "  • Claude Code (~/.claude/mcp.json)\n"
                       "  • OpenAI Codex (~/.codex/config.toml)\n");
  EXPECT_EQ(r.err, "");
  // Shows that the served script really ran, with the run's home folder as its HOME.
  EXPECT_TRUE(fs::exists(r.home / ".local" / "bin" / "claude"));
  // The install script does not write this file, so it must come from the MCP update.
  EXPECT_TRUE(fs::exists(r.home / ".claude.json"));
  EXPECT_EQ(stored(r)->default_provider, "claude-code");
}

// "1" picks Antigravity. "E", the yes of the Turkish question, is accepted here although the
// language is English: the installer does run.
TEST(SetupCommand, AFailedInstallationIsReportedWithTheCommandToRunByHand) {
  test::TempDir bin("vrr-curl");
  // Writes only to the error stream and nothing to standard output, so bash at the other end of
  // the pipe receives an empty script.
  write_executable(bin.path() / "curl",
                   "#!/bin/sh\necho 'curl: (6) Could not resolve host' >&2\nexit 6\n");
  auto r = run_binary(terminal({"setup"}, "1\nE\n", bin.str() + ":/usr/bin:/bin"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // `curl | bash` ends with bash's status: an empty script succeeds, so the tool is simply
  // not there afterwards.
  EXPECT_EQ(
      r.err,
      "⚠️ Google Antigravity (agy) installer finished, but `agy` is not yet visible in PATH. "
      "Restart your terminal or RO Rirado.\n"
      "curl: (6) Could not resolve host\n"
      "   $ curl -fsSL https://antigravity.google/cli/install.sh | bash\n");
  // The choice is kept even though the tool did not arrive.
  EXPECT_EQ(stored(r)->default_provider, "antigravity");
}

// ---- bridge ----

TEST(BridgeWizardQuestion, NoStartsTheBridgeWithTheEngineThatWasNotFound) {
  // Codex is asked for on the command line but is not in PATH, which triggers the question. The
  // "n" skips the wizard.
  BinaryRun run = terminal({"bridge", "--provider", "codex"}, "n\n");
  run.timeout = 4s;  // the bridge then waits for credentials until it is stopped
  auto r = run_binary(run);
  // Only this stretch of the output is compared. It shows that the bridge keeps the requested
  // engine and uses "cli" as its label when none is given.
  EXPECT_NE(r.out.find("⚠️ Selected AI provider 'codex' was not found on this system.\n"
                       "Would you like to run the setup wizard? [Y/n]: "
                       "⚡ Vontari CLI Bridge starting...\n"
                       "  Provider:   codex\n"
                       "  Watch Label: cli\n"),
            std::string::npos)
      << r.out;
  // The question itself says "setup wizard" in lower case, so this search matches only the
  // wizard's title.
  EXPECT_EQ(r.out.find("Setup Wizard"), std::string::npos);
}

// "EVET" answers the Turkish question, in capitals to show that case does not matter, and "4" then
// answers the wizard's menu.
TEST(BridgeWizardQuestion, EvetRunsTheWizardAndTheBridgeUsesItsChoice) {
  BinaryRun run = terminal({"bridge", "--provider", "codex", "--label", "team"}, "EVET\n4\n");
  // Replaces the "en" from terminal(). A plain assignment is enough, as this name is not among
  // those to unset.
  run.env["VONTARI_LANG"] = "tr";
  run.timeout = 4s;
  auto r = run_binary(run);
  EXPECT_NE(r.out.find("⚠️ Seçili yapay zekâ sağlayıcısı 'codex' sistemde bulunamadı.\n"
                       "Kurulum sihirbazını çalıştırmak ister misiniz? [E/h]: "
                       "🔧 Vontari RO Rirado - Yapay Zekâ Sağlayıcı Kurulum Sihirbazı\n"),
            std::string::npos)
      << r.out;
  // The wizard's choice, shell, takes the place of the codex given by --provider, while the label
  // from the command line is kept.
  EXPECT_NE(r.out.find("🎉 Varsayılan sağlayıcı 'Yerel Komut Satırı (Shell)' olarak "
                       "kaydedildi!\n"
                       "⚡ Vontari CLI Bridge starting...\n"
                       "  Provider:   shell\n"
                       "  Watch Label: team\n"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace vrr::app
