#include "providers/installer.hpp"
#include "fakes/eventually.hpp"
#include "fakes/process_state.hpp"
#include "providers/discovery.hpp"
#include "temp_home.hpp"
#include "util/runtime.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace vrr::providers {
namespace {

using namespace std::chrono_literals;
using test_support::ScopedEnv;
using test_support::shared_runtime;
using test_support::TempDir;

// A file that cannot be opened reads as empty text, so a missing log shows up as a failed
// comparison.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file(const std::filesystem::path& p, const std::string& text) {
  // The temporary stream closes at the end of this statement, so a script is complete on disk
  // before a shell reads it.
  std::ofstream(p) << text;
}

// ---- pure parts ----

TEST(SummarizeOutput, TrimsJoinsAndKeepsTheLast20Lines) {
  struct Case {
    std::string out, err, expected;
  };
  std::string fifty, last20;
  for (int i = 1; i <= 50; ++i) fifty += std::to_string(i) + "\r\n";
  // Keeping 20 of 50 lines leaves 31 to 50. The last one gets no line end because the summary is
  // trimmed.
  for (int i = 31; i <= 50; ++i) last20 += std::to_string(i) + (i < 50 ? "\n" : "");
  std::string twenty;
  for (int i = 1; i <= 20; ++i) twenty += "l" + std::to_string(i) + (i < 20 ? "\n" : "");
  const Case cases[] = {
      {"", "", ""},
      {"  \n out \n", "", "out"},
      {"", "\n err\n", "err"},
      {"a\n", "\nb\n", "a\nb"},
      {twenty, "", twenty},                    // exactly 20 lines: kept whole
      {"l0\n" + twenty, "", twenty},           // 21 lines: the first one goes
      {fifty, "", last20},                     // CRLF lines come back with plain line ends
      {"o1\no2", "e1\ne2", "o1\no2\ne1\ne2"},  // stdout first
  };
  for (const auto& c : cases) {
    EXPECT_EQ(summarize_output(c.out, c.err), c.expected) << c.out << "|" << c.err;
  }
}

TEST(InstallExitText, DecimalCodesHexForHighBitAndSignals) {
  EXPECT_EQ(install_exit_text(ExitStatus::from_code(3)), "exit code: 3");
  // As a signed int this value is negative (-1073741819). Codes with the high bit set are shown in
  // hex, which keeps such Windows status values readable.
  EXPECT_EQ(install_exit_text(ExitStatus::from_code(static_cast<int>(0xC0000005u))),
            "exit code: 0xc0000005");
  EXPECT_EQ(install_exit_text(ExitStatus::from_signal(9)), "signal: 9 (SIGKILL)");
}

TEST(InstallGuides, OneGuidePerToolWithTheCommandUsersCanPaste) {
  auto guides = install_guides_json(Lang::En);
  ASSERT_EQ(guides.size(), 3u);
  std::vector<std::string> keys;
  for (const auto& [k, v] : guides.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"antigravity", "claude-code", "codex"}));
  // The J delimiter is needed because the label ends in a bracket followed by a quote, which would
  // close a plain raw string too early.
  const std::string codex_guide =
      R"J({"binary":"codex","display_name":"OpenAI Codex (codex)",)J"
      R"J("command":"curl -fsSL https://chatgpt.com/codex/install.sh | sh",)J"
      R"J("login_hint":"Run `codex login` in your terminal once to sign in with your )J"
      R"J(OpenAI/ChatGPT account.","docs_url":"https://developers.openai.com/codex/cli"})J";
  // Comparing the dumped text also fixes the member order, which is not alphabetical: binary,
  // display_name, command, login_hint, docs_url.
  EXPECT_EQ(guides["codex"].dump(), codex_guide);
  EXPECT_EQ(install_guides_json(Lang::Tr)["antigravity"]["login_hint"],
            "İlk kullanım için terminalde `agy` komutunu çalıştırıp Google hesabınızla giriş "
            "yapın.");
  EXPECT_EQ(install_guides_json(Lang::En)["claude-code"]["command"],
            "curl -fsSL https://claude.ai/install.sh | bash");
}

TEST(InstallCommands, VendorScriptsAndTheChildThatRunsThem) {
  EXPECT_EQ(install_command_for_current_os("agy"),
            "curl -fsSL https://antigravity.google/cli/install.sh | bash");
  EXPECT_EQ(install_command_for_current_os("shell"), std::nullopt);
  auto codex = get_install_spec("codex");
  ASSERT_TRUE(codex);
  EXPECT_EQ(codex->windows_guide_command, "irm https://chatgpt.com/codex/install.ps1 | iex");
  EXPECT_EQ(codex->windows_install_command,
            "$env:CODEX_NON_INTERACTIVE='true'; irm https://chatgpt.com/codex/install.ps1 | iex");
  EXPECT_NE(codex->unix_install_command.find(
                "curl -fsSL https://chatgpt.com/codex/install.sh | CODEX_NON_INTERACTIVE=true sh"),
            std::string::npos);

  CommandSpec child = install_command_spec(*codex);
  EXPECT_EQ(child.program, "sh");
  // The whole command is a single argument after -c, so its pipes are handled by the shell and not
  // by the code that starts the child.
  EXPECT_EQ(child.args, (std::vector<std::string>{"-c", codex->unix_install_command}));
}

TEST(InstallAiCli, UnsupportedEnginesAreReportedWithTheNameAsGiven) {
  auto r = shared_runtime().block_on(install_ai_cli(" Local-API", Lang::En));
  // The leading space and the capitals of the name are kept in the result. Fields that would come
  // from a recipe are empty strings, but binary_path is null.
  EXPECT_EQ(r.to_json().dump(),
            R"({"success":false,"installed":false,"provider":" Local-API","binary":"",)"
            R"("binary_path":null,"command":"","login_hint":"",)"
            R"("message":"Automatic CLI installation is not supported for this provider.",)"
            R"("output":""})");
  EXPECT_EQ(shared_runtime().block_on(install_ai_cli("shell", Lang::Tr)).message,
            "Bu sağlayıcı için otomatik CLI kurulumu desteklenmiyor.");
}

// ---- installing a fake tool from a local script ----

// Each test installs a tool of its own name into a bin folder that is first on PATH.
class InstallerTest : public test_support::TempHomeTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(bin_);
    // A hit or miss stored by an earlier test could otherwise answer a look-up in this one.
    clear_binary_cache();
  }

  // A recipe whose install command runs `script` (a shell script written here).
  CliInstallSpec recipe(const std::string& script) {
    // Each call overwrites the same install.sh, so a recipe must be run before the next one is
    // made; an older spec would run the newer script.
    const auto file = work_.path() / "install.sh";
    write_file(file, script);
    CliInstallSpec spec;
    spec.provider = "fake-engine";
    spec.binary = tool_;
    spec.label = "Fake Tool (" + tool_ + ")";
    spec.login_hint_en = "Run `" + tool_ + "` once.";
    spec.login_hint_tr = "`" + tool_ + "` komutunu bir kez çalıştırın.";
    // Deliberately different from the install command below, so a test can tell which of the two
    // ends up in the result's command field.
    spec.unix_guide_command = "curl -fsSL https://example.invalid/install.sh | sh";
    spec.unix_install_command = "sh " + file.string();
    spec.windows_guide_command = spec.unix_guide_command;
    spec.windows_install_command = spec.unix_install_command;
    return spec;
  }

  InstallerHooks hooks(const CliInstallSpec& spec) {
    InstallerHooks h;
    // The name is ignored and this spec is returned for any request. The lambda holds its own
    // copy, so the hooks can outlive the caller's spec.
    h.find_recipe = [spec](std::string_view) { return std::optional<CliInstallSpec>(spec); };
    return h;
  }

  CliInstallResult install(const CliInstallSpec& spec, Lang lang = Lang::En,
                           std::optional<std::chrono::seconds> limit = std::nullopt) {
    InstallerHooks h = hooks(spec);
    // Without a limit the default in InstallerHooks stays in force, which the alias test below
    // sees as 300 seconds.
    if (limit) h.time_limit = *limit;
    return shared_runtime().block_on(install_ai_cli("fake-engine", lang, std::move(h)));
  }

  // Shell lines that put an executable tool into the bin folder.
  std::string install_tool_lines() const {
    const std::string path = (bin_ / tool_).string();
    // The doubled backslashes reach the shell as \n, which printf turns into line ends, giving a
    // two-line script. The single quotes protect spaces in the path.
    return "printf '#!/bin/sh\\necho fake\\n' > '" + path + "'\nchmod +x '" + path + "'\n";
  }

  std::string tool_path() const { return (bin_ / tool_).string(); }

  // Members are initialised in this order and each needs the one before: bin_ is built from work_,
  // and PATH from bin_. The system folders stay on PATH because the scripts call programs such as
  // sh, sleep and seq.
  TempDir work_;
  std::filesystem::path bin_ = work_.path() / "bin";
  ScopedEnv path_{"PATH", bin_.string() + ":/usr/bin:/bin"};
  // Taken from the running test's name, so a cached answer for one test's tool cannot be mistaken
  // for another's.
  std::string tool_ =
      std::string("vrr-fake-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
};

TEST_F(InstallerTest, ASuccessfulScriptInstallsAToolThatIsFoundAtOnce) {
  // Looked up (and remembered as missing) before the installation.
  EXPECT_EQ(shared_runtime().block_on(resolve_binary(tool_)), std::nullopt);

  // One line goes to stdout and one to stderr, to show that both end up in the output, stdout
  // first.
  auto spec = recipe(install_tool_lines() + "echo 'Downloading...'\necho 'done' >&2\n");
  auto r = install(spec);
  EXPECT_TRUE(r.success);
  EXPECT_TRUE(r.installed);
  // The look-up before the installation stored a miss that would last 30 seconds, so finding the
  // tool now shows that the installer does not rely on that entry.
  EXPECT_EQ(r.binary_path, tool_path());
  EXPECT_EQ(r.provider, "fake-engine");
  EXPECT_EQ(r.binary, tool_);
  EXPECT_EQ(r.command, "curl -fsSL https://example.invalid/install.sh | sh");
  EXPECT_EQ(r.login_hint, "Run `" + tool_ + "` once.");
  EXPECT_EQ(r.message, spec.label + " installed successfully.");
  EXPECT_EQ(r.output, "Downloading...\ndone");

  auto tr_result = install(spec, Lang::Tr);
  EXPECT_EQ(tr_result.message, spec.label + " başarıyla kuruldu.");
  EXPECT_EQ(tr_result.login_hint, "`" + tool_ + "` komutunu bir kez çalıştırın.");
}

TEST_F(InstallerTest, AToolNotOnPathAfterASuccessfulScriptIsReported) {
  // The tool lands in a folder that is not on PATH.
  auto spec = recipe("mkdir -p '" + work_.str() + "/elsewhere'\necho ok\n");
  auto r = install(spec);
  // The script exits with 0, which is enough for success; the look-up finds nothing, so installed
  // is false and the message suggests a restart.
  EXPECT_TRUE(r.success);
  EXPECT_FALSE(r.installed);
  EXPECT_EQ(r.binary_path, std::nullopt);
  EXPECT_EQ(r.message, spec.label + " installer finished, but `" + tool_ +
                           "` is not yet visible in PATH. Restart your terminal or RO Rirado.");
  EXPECT_EQ(install(spec, Lang::Tr).message,
            spec.label + " kurulum betiği tamamlandı ancak `" + tool_ +
                "` henüz PATH üzerinde görünmüyor. Terminali veya RO Rirado'ı yeniden başlatın.");
}

TEST_F(InstallerTest, AFailingScriptReportsItsExitCodeAndWhetherTheToolIsThereAnyway) {
  auto spec = recipe("echo 'curl: (6) Could not resolve host' >&2\nexit 3\n");
  auto r = install(spec);
  EXPECT_FALSE(r.success);
  EXPECT_FALSE(r.installed);
  EXPECT_EQ(r.binary_path, std::nullopt);
  EXPECT_EQ(r.message, spec.label +
                           " installation failed (exit: exit code: 3). You can run the command "
                           "manually in your terminal.");
  EXPECT_EQ(r.output, "curl: (6) Could not resolve host");

  // The tool is written before the script fails. The look-up therefore runs after a failure too,
  // and gives installed true beside success false.
  auto half = recipe(install_tool_lines() + "exit 1\n");
  auto tr_result = install(half, Lang::Tr);
  EXPECT_FALSE(tr_result.success);
  EXPECT_TRUE(tr_result.installed);
  EXPECT_EQ(tr_result.binary_path, tool_path());
  EXPECT_EQ(tr_result.message,
            half.label +
                " kurulumu başarısız oldu (çıkış: exit code: 1). Komutu terminalde manuel "
                "çalıştırabilirsiniz.");
}

TEST_F(InstallerTest, AScriptPastTheLimitIsKilledWithEverythingItStarted) {
  const auto pid_file = work_.path() / "sleeper.pid";
  auto spec = recipe("sleep 60 &\necho $! > '" + pid_file.string() + "'\nwait\n");
  const auto started = std::chrono::steady_clock::now();
  auto r = install(spec, Lang::En, 1s);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
  EXPECT_FALSE(r.success);
  EXPECT_FALSE(r.installed);
  EXPECT_EQ(r.message, "Failed to run " + spec.label + " installer: Subprocess timed out after 1s");
  EXPECT_EQ(r.output, "");
  EXPECT_EQ(r.provider, "fake-engine");
  EXPECT_EQ(r.command, spec.unix_guide_command);

  EXPECT_EQ(install(spec, Lang::Tr, 1s).message,
            spec.label + " kurulum komutu çalıştırılamadı: Subprocess timed out after 1s");

  // The script's own child went with it. Once its shell is gone it is reparented and may stay
  // a zombie until its new parent reaps it, which is gone enough.
  const int sleeper = std::stoi(read_file(pid_file));
  EXPECT_TRUE(test::eventually([&] { return !test::process_alive(sleeper); }, 10s));
}

TEST_F(InstallerTest, LongOutputIsCutToTheLast20Lines) {
  auto r = install(recipe("seq 1 50\n"));
  std::string expected;
  for (int i = 31; i <= 50; ++i) expected += std::to_string(i) + (i < 50 ? "\n" : "");
  EXPECT_EQ(r.output, expected);
}

TEST_F(InstallerTest, TwoRequestsAtOnceRunOneAfterTheOther) {
  const auto log = work_.path() / "runs.log";
  // Appending keeps the lines of both runs, and the pause gives an overlap time to show: runs side
  // by side would log start twice before the first end.
  auto spec = recipe("echo start >> '" + log.string() + "'\nsleep 0.4\necho end >> '" +
                     log.string() + "'\n");
  auto& rt = shared_runtime();
  auto first = boost::asio::co_spawn(
      rt.executor(), install_ai_cli("fake-engine", Lang::En, hooks(spec)), boost::asio::use_future);
  auto second = boost::asio::co_spawn(
      rt.executor(), install_ai_cli("fake-engine", Lang::En, hooks(spec)), boost::asio::use_future);
  // Both coroutines were started before this first wait, so they really compete. The log is read
  // after both have finished.
  EXPECT_TRUE(first.get().success);
  EXPECT_TRUE(second.get().success);
  EXPECT_EQ(read_file(log), "start\nend\nstart\nend\n");
}

TEST_F(InstallerTest, AnAliasReachesItsRecipeAndTheRunnerGetsThatRecipe) {
  InstallerHooks h;
  std::string ran;
  // Replaces the process start, so no vendor script is run. find_recipe keeps its default, which
  // lets the real alias claude lead to claude-code. The reference to ran stays valid because
  // block_on returns after the coroutine is done.
  h.run = [&ran](const CliInstallSpec& spec,
                 std::chrono::steady_clock::duration limit) -> Task<Result<BoundedCommandOutput>> {
    ran = spec.provider + " " +
          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count());
    co_return BoundedCommandOutput{"installed\n", "", ExitStatus::from_code(0)};
  };
  // claude is not on this PATH, so the script "succeeded" without a visible tool.
  auto r = shared_runtime().block_on(install_ai_cli("claude", Lang::En, std::move(h)));
  EXPECT_EQ(ran, "claude-code 300");
  EXPECT_EQ(r.provider, "claude-code");
  EXPECT_EQ(r.binary, "claude");
  EXPECT_EQ(r.command, "curl -fsSL https://claude.ai/install.sh | bash");
  EXPECT_TRUE(r.success);
  EXPECT_FALSE(r.installed);
  EXPECT_EQ(r.output, "installed");
}

TEST_F(InstallerTest, AnyAiCliIsFoundThroughTheFreshLookUps) {
  EXPECT_FALSE(shared_runtime().block_on(has_any_ai_cli()));
  write_file(bin_ / "codex", "#!/bin/sh\n");
  ::chmod((bin_ / "codex").c_str(), 0755);
  // The check above may have stored misses for the tools it tried; without clearing, codex could
  // stay hidden although its file now exists.
  clear_binary_cache();
  EXPECT_TRUE(shared_runtime().block_on(has_any_ai_cli()));
}

}  // namespace
}  // namespace vrr::providers
