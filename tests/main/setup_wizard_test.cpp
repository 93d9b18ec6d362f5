// The setup wizard and the bridge's offer to run it, with their surroundings (engines,
// installer, saving, MCP update, standard input) stood in for.

#include "main/setup_wizard.hpp"
#include "i18n/style.hpp"
#include "main/bridge_preflight.hpp"
#include "main/terminal_answers.hpp"
#include "util/runtime.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <sstream>

namespace vrr::app {
namespace {

// One runtime serves every test in this file. It is made on first use and never deleted, so it
// can't be torn down at exit while a task still uses it.
Runtime& runtime() {
  static Runtime* rt = new Runtime(1);
  return *rt;
}

// Turns styling off before each test body, so the expected strings can be written without escape
// codes. A derived fixture that overrides SetUp has to call this one.
class Plain : public ::testing::Test {
 protected:
  void SetUp() override { style::set_enabled(false); }
};

// ---- the wizard ----

class SetupWizardTest : public Plain {
 protected:
  SetupActions actions() {
    SetupActions a;
    a.is_available = [this](std::string engine) -> Task<bool> {
      // The shell counts as present without an entry. For the others only the key matters, not its
      // value: even installed_["codex"] = false would make codex available.
      co_return engine == "shell" || installed_.count(engine) > 0;
    };
    a.install = [this](std::string engine, Lang lang) -> Task<providers::CliInstallResult> {
      // Records engine and language together, such as "claude-code/en". The result is the one the
      // test has set, and installed_ stays as it was, so an installation does not make the engine
      // available here.
      installs_.push_back(engine + "/" + std::string(lang_code(lang)));
      co_return install_result_;
    };
    a.save_provider = [this](const std::string& engine) -> Status {
      // The choice is recorded before the error is returned, so saved_ lists attempts and not only
      // successful saves.
      saved_.push_back(engine);
      if (save_error_) return Error(*save_error_);
      return Status{};
    };
    a.update_mcp = [this](const std::string& key, const std::string& secret,
                          const std::string& url) {
      // Joins the arguments in call order, so one string comparison also catches a swapped key and
      // secret. The returned paths are fixed, and the wizard prints them as its list of updated
      // files.
      mcp_calls_.push_back(key + "|" + secret + "|" + url);
      return std::vector<std::string>{"/home/u/.claude.json", "/home/u/.codex/config.toml"};
    };
    return a;
  }

  // Drives the whole wizard and returns once it is done. The terminal refers to out_ and err_, so
  // texts add up when a test calls this twice.
  Status run(AppConfig config) {
    SetupTerminal term{out_, err_, [this]() -> Task<std::optional<std::string>> {
                         // An empty queue acts as ended input. A test that prepares too few
                         // answers therefore finishes with a wrong result and does not hang.
                         if (answers_.empty()) co_return std::nullopt;
                         auto a = answers_.front();
                         answers_.pop_front();
                         co_return a;
                       }};
    return runtime().block_on(run_setup(std::move(config), term, actions()));
  }

  static AppConfig config(std::string lang = "en") {
    AppConfig c;
    c.language = lang;
    return c;
  }

  std::ostringstream out_, err_;
  std::deque<std::optional<std::string>> answers_;
  std::map<std::string, bool> installed_;
  std::vector<std::string> installs_, saved_, mcp_calls_;
  std::optional<std::string> save_error_;
  providers::CliInstallResult install_result_;
};

// Ends right after the question, with no newline, since the answer is typed on the same line. The
// warning about missing tools belongs to this state only: with codex installed, the Turkish test
// below expects the menu without it.
const char* kEnglishMenuWithNothingInstalled =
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

// Follows the longest path: " 2 " is trimmed and picks Claude Code, and the empty answer accepts
// the default, yes. Then come the installation, the save and the MCP update, which runs here
// because the config holds a key and a secret.
TEST_F(SetupWizardTest, InstallsTheChosenMissingToolSavesItAndUpdatesMcp) {
  answers_ = {" 2 ", ""};
  install_result_.success = true;
  install_result_.installed = true;
  install_result_.message = "Anthropic Claude Code (claude) installed successfully.";
  install_result_.login_hint = "Run `claude` in your terminal once to sign in.";
  AppConfig c = config();
  c.api_key = "key";
  c.api_secret = "secret";
  c.api_url = "https://api.example.test";

  ASSERT_TRUE(run(c).ok());
  // The typed answers are not echoed into out_, so the text after each question follows it
  // directly, as in "[Y/n]: 🚀".
  EXPECT_EQ(out_.str(),
            std::string(kEnglishMenuWithNothingInstalled) +
                "\n"
                "Anthropic Claude Code (claude) was not found on your system.\n"
                "Install automatically now? (`curl -fsSL https://claude.ai/install.sh | bash`) "
                "[Y/n]: "
                "🚀 Starting installation: curl -fsSL https://claude.ai/install.sh | bash\n"
                "✅ Anthropic Claude Code (claude) installed successfully.\n"
                "👉 Run `claude` in your terminal once to sign in.\n"
                "🎉 Default provider saved as 'Anthropic Claude Code (claude)'!\n"
                "\n"
                "🔌 Updating Vontari MCP integration...\n"
                "  • /home/u/.claude.json\n"
                "  • /home/u/.codex/config.toml\n");
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(installs_, (std::vector<std::string>{"claude-code/en"}));
  EXPECT_EQ(saved_, (std::vector<std::string>{"claude-code"}));
  EXPECT_EQ(mcp_calls_, (std::vector<std::string>{"key|secret|https://api.example.test"}));
}

// Two runs in one fixture: first the installation is declined, then it is accepted but fails.
// Either way the engine is saved as the default although it is not installed.
TEST_F(SetupWizardTest, ADeclinedOrFailedInstallationStillSavesTheChoice) {
  answers_ = {"3", "n"};
  ASSERT_TRUE(run(config()).ok());
  EXPECT_TRUE(installs_.empty());
  EXPECT_EQ(saved_, (std::vector<std::string>{"codex"}));
  EXPECT_NE(out_.str().find("🎉 Default provider saved as 'OpenAI Codex (codex)'!\n"),
            std::string::npos);
  // No key and secret: nothing to update.
  EXPECT_EQ(out_.str().find("MCP"), std::string::npos);
  EXPECT_TRUE(mcp_calls_.empty());

  // Clears what the first run left. installs_ needs no clearing because the declined installation
  // never reached it.
  out_.str("");
  saved_.clear();
  // A Turkish yes is accepted in an English session, with blanks around it and in capitals.
  answers_ = {"1", " EVET "};
  install_result_.success = false;
  install_result_.message = "Google Antigravity (agy) installation failed (exit: exit code: 1).";
  install_result_.output = "curl: (6) Could not resolve host";
  install_result_.command = "curl -fsSL https://antigravity.google/cli/install.sh | bash";
  ASSERT_TRUE(run(config()).ok());
  EXPECT_EQ(installs_, (std::vector<std::string>{"antigravity/en"}));
  // The report is built from three fields of the install result: the message, the tool's output
  // and, after `$`, the command to run by hand.
  EXPECT_EQ(err_.str(),
            "⚠️ Google Antigravity (agy) installation failed (exit: exit code: 1).\n"
            "curl: (6) Could not resolve host\n"
            "   $ curl -fsSL https://antigravity.google/cli/install.sh | bash\n");
  EXPECT_EQ(saved_, (std::vector<std::string>{"antigravity"}));
}

// 0 and 5 lie just outside the range 1 to 4, and "1 2" must not be read as 1. The missing value
// stands for ended input. None of these is an error for the caller: the wizard prints one line and
// returns ok.
TEST_F(SetupWizardTest, AnInvalidOrMissingChoiceSavesNothing) {
  const std::optional<std::string> choices[] = {"0", "5", "", "two", "1 2", std::nullopt};
  for (const auto& choice : choices) {
    out_.str("");
    // Replaces the queue, so an answer left unread in one round can't reach the next.
    answers_ = {choice};
    ASSERT_TRUE(run(config()).ok());
    EXPECT_EQ(out_.str(), std::string(kEnglishMenuWithNothingInstalled) + "Invalid selection.\n")
        << choice.value_or("<ended>");
  }
  // Nothing clears these lists inside the loop, so one check afterwards covers all the choices.
  EXPECT_TRUE(saved_.empty());
  EXPECT_TRUE(installs_.empty());
}

// The exact output shows that no installation question follows the choice. One installed tool is
// also enough to drop the warning from the menu.
TEST_F(SetupWizardTest, AnInstalledToolIsTakenWithoutAskingInTurkish) {
  installed_["codex"] = true;
  answers_ = {"3"};
  ASSERT_TRUE(run(config("tr")).ok());
  EXPECT_EQ(out_.str(),
            "🔧 Vontari RO Rirado - Yapay Zekâ Sağlayıcı Kurulum Sihirbazı\n"
            "------------------------------------------------------------\n"
            " [1] Google Antigravity (agy)            [❌ Kurulu Değil]\n"
            " [2] Anthropic Claude Code (claude)      [❌ Kurulu Değil]\n"
            " [3] OpenAI Codex (codex)                [✅ Kurulu]\n"
            " [4] Yerel Komut Satırı (Shell)          [✅ Kurulu]\n"
            "------------------------------------------------------------\n"
            "Kullanmak istediğiniz sağlayıcıyı seçin (1-4): "
            "🎉 Varsayılan sağlayıcı 'OpenAI Codex (codex)' olarak kaydedildi!\n");
  EXPECT_EQ(saved_, (std::vector<std::string>{"codex"}));
}

TEST_F(SetupWizardTest, TheShellNeedsNoInstallationAndASaveErrorIsTheWizardsError) {
  answers_ = {"4"};
  save_error_ = "cannot write credentials.json";
  Status s = run(config());
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "cannot write credentials.json");
  EXPECT_EQ(saved_, (std::vector<std::string>{"shell"}));
  EXPECT_EQ(out_.str().find("🎉"), std::string::npos);
}

// Blanks around a word and its case don't matter, but the whole word has to match: "yep" and
// "evet!" are refused. An empty answer is a yes, in line with the capital letter in [Y/n] and
// [E/h].
TEST(TerminalAnswers, YesWordsInBothLanguages) {
  for (const char* yes : {"", "  ", "y", "Y", "yes", "YES", "e", "E", "evet", "EVET", " Evet\t"}) {
    EXPECT_TRUE(is_yes_answer(yes)) << yes;
  }
  for (const char* no : {"n", "no", "h", "hayır", "yep", "evet!", "1"}) {
    EXPECT_FALSE(is_yes_answer(no)) << no;
  }
  // Ended input turns into empty text, which is_yes_answer takes as a yes. The nullopt case in the
  // bridge tests below relies on this.
  EXPECT_EQ(answer_text(std::nullopt), "");
  // The carriage return goes as well, so a line that ended in CR LF still reads as "2".
  EXPECT_EQ(answer_text(std::string("  2 \r")), "2");
}

// ---- the bridge's offer ----

class BridgePreflightTest : public Plain {
 protected:
  Result<AppConfig> offer(std::optional<std::string> answer, AppConfig config) {
    PreflightHooks hooks{out_, [answer]() -> Task<std::optional<std::string>> { co_return answer; },
                         [this](AppConfig c) -> Task<Status> {
                           wizard_runs_.push_back(c.provider);
                           if (wizard_error_) co_return Error("wizard failed");
                           co_return Status{};
                         },
                         [] {
                           AppConfig reloaded;
                           reloaded.provider = "shell";
                           // Differs from the "team" of missing_engine, so a test can tell whether
                           // the label came from the reloaded settings or was carried over.
                           reloaded.watch_label = "cli";
                           return reloaded;
                         }};
    return runtime().block_on(offer_setup_wizard(std::move(config), std::move(hooks)));
  }

  // No hook looks up engines, so nothing here checks that codex is missing: calling the offer
  // already implies it. The label and shell approval stand for values given on the command line.
  static AppConfig missing_engine(std::string lang) {
    AppConfig c;
    c.language = lang;
    c.provider = "codex";
    c.watch_label = "team";
    c.auto_approve_shell = true;
    return c;
  }

  std::ostringstream out_;
  std::vector<std::string> wizard_runs_;
  bool wizard_error_ = false;
};

// Every answer here counts as a yes, ended input included. The engine then comes from the reloaded
// settings, while the label and shell approval come from the config passed in.
TEST_F(BridgePreflightTest, YesRunsTheWizardAndContinuesWithTheSavedEngine) {
  for (const std::optional<std::string>& answer :
       {std::optional<std::string>(""), std::optional<std::string>("EVET"),
        std::optional<std::string>(" y "), std::optional<std::string>(std::nullopt)}) {
    auto r = offer(answer, missing_engine("en"));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->provider, "shell");
    // What the command line said about the label and shell approval still holds.
    EXPECT_EQ(r->watch_label, "team");
    EXPECT_TRUE(r->auto_approve_shell);
  }
  EXPECT_EQ(wizard_runs_.size(), 4u);
  // out_ has collected the output of all four rounds, so only the first question is compared. The
  // cut falls after the first "]: ", where the 3 is the length of that text.
  EXPECT_EQ(out_.str().substr(0, out_.str().find("]: ") + 3),
            "⚠️ Selected AI provider 'codex' was not found on this system.\n"
            "Would you like to run the setup wizard? [Y/n]: ");
}

// A refusal is not an error: the config comes back with codex, and the wizard is not started. In
// the second half the wizard runs and fails, and its error is returned instead of falling back to
// codex.
TEST_F(BridgePreflightTest, AnyOtherAnswerContinuesWithTheEngineThatWasNotFound) {
  auto r = offer("hayır", missing_engine("tr"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->provider, "codex");
  EXPECT_TRUE(wizard_runs_.empty());
  EXPECT_EQ(out_.str(),
            "⚠️ Seçili yapay zekâ sağlayıcısı 'codex' sistemde bulunamadı.\n"
            "Kurulum sihirbazını çalıştırmak ister misiniz? [E/h]: ");

  wizard_error_ = true;
  auto failed = offer("e", missing_engine("tr"));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "wizard failed");
}

}  // namespace
}  // namespace vrr::app
