// `run` with each AI engine through the real program: the tools are the fakes in
// tests/fakes/tools put first on PATH, the local API is the fake OpenAI-compatible server.

#include "fakes/fake_openai_server.hpp"
#include "fakes/tools/fake_tools.hpp"
#include "main/binary_runner.hpp"
#include "providers/temp_home.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace vrr::app {
namespace {

namespace fs = std::filesystem;
using vrr::testing::BinaryRun;
using vrr::testing::run_binary;

struct Engine {
  std::string provider;  // as typed after --provider
  std::string tool;
};
// Test listings show the engine, not the value's bytes.
void PrintTo(const Engine& e, std::ostream* os) {
  *os << e.provider;
}

// Runs each test once per Engine below. The home, tool log and workspace are new each time, so the
// number of logged runs counts only the current test.
class RunEngineTest : public ::testing::TestWithParam<Engine> {
 protected:
  BinaryRun run_args(std::vector<std::string> args) {
    BinaryRun r;
    r.args = std::move(args);
    r.home = home_.path();
    // The folder with the fakes stands first on PATH, so a real tool of the same name in /usr/bin
    // is not picked.
    r.env = {{"VONTARI_LANG", "en"},           {"PATH", test::fake_tools_dir() + ":/usr/bin:/bin"},
             {"FAKE_TOOL_LOG", log_.string()}, {"VONTARI_API_URL", "https://vontari.example"},
             {"VONTARI_API_KEY", "key-9"},     {"VONTARI_WORKSPACE_DIR", workspace_.string()}};
    r.unset = {"VONTARI_AI_PROVIDER", "VONTARI_AI_MODEL",  "NO_COLOR",       "FAKE_TOOL_MODE",
               "FAKE_TOOL_KNOWN",     "FAKE_TOOL_SESSION", "FAKE_TOOL_MODEL"};
    return r;
  }

  test_support::TempDir home_;
  fs::path log_ = home_.path() / "tool-log";
  fs::path workspace_ = home_.path() / "workspace";
  // Exists only to create the folder while the members are initialised. It has to stay below
  // workspace_, whose value it uses.
  bool made_ = fs::create_directories(workspace_);
};

TEST_P(RunEngineTest, AnswersThroughTheTool) {
  const auto& e = GetParam();
  // Two runs in the same home: if the first recorded a conversation, the second could resume it
  // and its arguments would differ.
  for (int i = 0; i < 2; ++i) {
    auto r = run_binary(run_args({"run", "--provider", e.provider, "hello"}));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "🚀 Executing via " + e.provider + "...\n\n" + e.tool + " answered: hello\n");
    EXPECT_EQ(r.err, "");
  }

  auto runs = test::fake_tool_runs(log_, e.tool);
  ASSERT_EQ(runs.size(), 2u);
  for (const auto& run : runs) {
    EXPECT_EQ(run.args.back(), "hello");
    EXPECT_FALSE(run.stdin_is_pipe);
    // The workspace path may lead through a symbolic link, as temporary folders do on some
    // systems. Resolving it first makes it comparable with the folder the tool reports.
    EXPECT_EQ(run.cwd, fs::canonical(workspace_).string());
    EXPECT_EQ(run.vontari_env.at("VONTARI_API_BASE_URL"), "https://vontari.example");
    EXPECT_EQ(run.vontari_env.at("VONTARI_API_KEY"), "key-9");
    EXPECT_EQ(run.vontari_env.at("VONTARI_CREDENTIALS_FILE"),
              home_.str() + "/.vontari/credentials.json");
  }
  // A one-off run never resumes nor records a conversation.
  EXPECT_EQ(runs[0].args, runs[1].args);
  EXPECT_FALSE(fs::exists(home_.path() / ".vontari" / "provider_sessions.json"));
  EXPECT_FALSE(fs::exists(home_.path() / ".vontari" / "antigravity_sessions.json"));
}

TEST_P(RunEngineTest, AFailingToolIsReportedAndTheCommandStillSucceeds) {
  const auto& e = GetParam();
  auto args = run_args({"run", "-p", e.provider, "-m", "model-x", "hello"});
  args.env["FAKE_TOOL_MODE"] = "error_exit";
  // run_args lists this name among those to unset, so it has to leave that list for the value set
  // above to hold without contradiction.
  std::erase(args.unset, "FAKE_TOOL_MODE");
  auto r = run_binary(args);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "🚀 Executing via " + e.provider + "...\n");
  // The tool's exit status 2 and its partial output go to standard error, while the program itself
  // ends with 0.
  EXPECT_EQ(r.err,
            "\nExecution failed: Error (exit exit status: 2):\npartial output\n\n"
            "fatal: the tool failed\n\n");
  auto runs = test::fake_tool_runs(log_, e.tool);
  ASSERT_EQ(runs.size(), 1u);
  // The name must be found as a separate argument before its successor is read. For `-m model-x`
  // the tool gets `--model` followed by `model-x`.
  auto model = std::find(runs[0].args.begin(), runs[0].args.end(), "--model");
  ASSERT_NE(model, runs[0].args.end());
  EXPECT_EQ(*std::next(model), "model-x");
}

INSTANTIATE_TEST_SUITE_P(Engines, RunEngineTest,
                         ::testing::Values(Engine{"claude", "claude"},
                                           Engine{"claude-code", "claude"},
                                           Engine{"codex", "codex"}, Engine{"agy", "agy"},
                                           Engine{"antigravity", "agy"}),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores here, so
                           // claude-code becomes claude_code. The provider is used because the
                           // names must be unique and the tool repeats.
                           std::string name = info.param.provider;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// Stands outside RunEngineTest because this engine talks to an HTTP server and starts no tool.
TEST(RunLocalApi, AnswersThroughTheServer) {
  test::FakeOpenAiServer server;
  BinaryRun run;
  run.args = {"run", "--provider", "local-api", "hi"};
  run.env = {{"VONTARI_LANG", "en"}, {"VONTARI_LOCAL_API_URL", server.base_url()}};
  run.unset = {"VONTARI_AI_PROVIDER", "VONTARI_AI_MODEL", "VONTARI_LOCAL_API_KEY", "NO_COLOR"};
  auto r = run_binary(run);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "🚀 Executing via local-api...\n\nHello from the fake model.\n");
  EXPECT_EQ(r.err, "");

  auto chats = server.chat_requests();
  ASSERT_EQ(chats.size(), 1u);
  auto body = nlohmann::json::parse(chats[0].body);
  // Only the last message has to be the prompt; others may come before it.
  EXPECT_EQ(body["messages"].back()["content"], "hi");
}

}  // namespace
}  // namespace vrr::app
