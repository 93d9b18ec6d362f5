#include "main/binary_runner.hpp"
#include "main/run_front.hpp"
#include "main/run_texts.hpp"
#include "util/runtime.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace vrr::app {
namespace {

using vrr::testing::BinaryRun;
using vrr::testing::run_binary;

BinaryRun run_args(std::vector<std::string> args, std::string lang = "en") {
  BinaryRun r;
  r.args = std::move(args);
  // No AI tool can be found on this PATH or in the fresh home folder.
  r.env = {{"VONTARI_LANG", lang}, {"PATH", "/usr/bin:/bin"}};
  r.unset = {"VONTARI_AI_PROVIDER", "VONTARI_AI_MODEL", "VONTARI_WORKSPACE_DIR", "NO_COLOR"};
  return r;
}

TEST(RunCommand, ShellAnswersEndToEnd) {
  auto r = run_binary(run_args({"run", "--provider", "shell", "echo hi"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "🚀 Executing via shell...\n\nhi\n\n");
  EXPECT_EQ(r.err, "");
}

// The command's own status 3 appears only in the report. The leading `$ ` is not passed on to the
// shell, so `echo out` runs as the first command.
TEST(RunCommand, AFailedAnswerGoesToStandardErrorAndStillSucceeds) {
  auto r = run_binary(run_args({"run", "-p", "shell", "$ echo out; echo bad >&2; exit 3"}));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "🚀 Executing via shell...\n");
  EXPECT_EQ(r.err,
            "\nExecution failed: Exit status: exit status: 3\nStdout:\nout\n\nStderr:\nbad\n\n");
}

TEST(RunCommand, AMissingToolIsReportedWithItsInstallCommand) {
  auto r = run_binary(run_args({"run", "-p", "claude-code", "-m", "  ", "hello"}));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "🚀 Executing via claude-code...\n");
  EXPECT_EQ(r.err,
            "⚠️ Selected provider 'claude-code' is not installed on this computer.\n"
            "   Install command: curl -fsSL https://claude.ai/install.sh | bash\n"
            "   For interactive setup run: vontari-ro-rirado setup\n");
}

// The report repeats the name as typed and has no install line, unlike the one for claude-code
// above.
TEST(RunCommand, AnUnknownEngineRunsAntigravityUnderItsTypedName) {
  auto r = run_binary(run_args({"run", "-p", "nosuch", "hello"}, "tr"));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "🚀 Executing via nosuch...\n");
  EXPECT_EQ(r.err,
            "⚠️ Seçili sağlayıcı 'nosuch' bu bilgisayarda kurulu değil.\n"
            "   Etkileşimli kurulum için: vontari-ro-rirado setup\n");
}

TEST(RunFrontEnd, StylesOnlyWhenAsked) {
  // Kept for the whole program: the shell engine's blocking work may still be unwinding on the
  // shared blocking pool when the run returns.
  static Runtime& rt = *new Runtime(1);
  AppConfig config;
  config.provider = "shell";
  config.language = "en";
  RunOptions options;
  options.prompt = "printf hi";
  std::ostringstream out, err;
  auto status = rt.block_on(run_one_off(config, options, RunTerminal{out, err, true, true}));
  EXPECT_TRUE(status.ok());
  EXPECT_EQ(out.str(), "\x1b[1;36m🚀 Executing via shell...\x1b[0m\n\nhi\n");

  EXPECT_EQ(texts::not_installed_report("codex", Lang::En, true).substr(0, 5), "\x1b[33m");
  EXPECT_NE(texts::not_installed_report("codex", Lang::En, true).find("\x1b[36mcurl -fsSL "),
            std::string::npos);
}

}  // namespace
}  // namespace vrr::app
