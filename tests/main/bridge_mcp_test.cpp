// The running bridge re-syncs the AI tools' MCP entries when another process writes new
// credentials: `bridge` through the real binary against the fake service, started before
// anyone has signed in.

#include "config/app_config.hpp"
#include "fakes/fake_hub.hpp"
#include "fakes/fake_vontari_service.hpp"
#include "fakes/test_env.hpp"
#include "main/binary_runner.hpp"
#include "util/files.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace vrr::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vrr::testing::BackgroundRun;
using vrr::testing::BinaryResult;
using vrr::testing::BinaryRun;

TEST(BridgeMcp, NewCredentialsOnDiskRewriteTheToolsEntriesAndSaySo) {
  test::FakeVontariService fake;
  test::FakeHub hub(fake, 1s);
  auto assistant = fake.add_assistant("asst-m", "Mcp Bot");

  test::TempDir home_dir("vrr-bridge-mcp");
  const fs::path home = home_dir.path();

  BinaryRun run;
  run.args = {"bridge", "--provider", "shell"};
  run.env = {{"VONTARI_API_URL", fake.base_url()},
             {"VONTARI_DEVICE_ID", "dev-bridge-mcp"},
             {"VONTARI_LANG", "en"},
             {"NO_COLOR", "1"}};
  run.unset = {"VONTARI_API_KEY", "VONTARI_API_SECRET", "VONTARI_SECRET_KEY", "VONTARI_TOKEN",
               "VONTARI_EMAIL",   "VONTARI_PASSWORD",   "VONTARI_SYNC_MCP",   "VONTARI_MCP_URL"};
  run.home = home;
  run.cwd = home;
  // The bridge runs until killed.
  run.timeout = 8s;
  BackgroundRun bridge(run);

  // Nobody has signed in: nothing to write yet.
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(fs::exists(home / ".claude.json"));

  // What `login` or the dashboard would store.
  StoredCredentials stored = StoredCredentials::empty("");
  stored.api_key = assistant.api_key;
  stored.api_secret = assistant.api_secret;
  ASSERT_TRUE(write_file_atomic(home / ".vontari" / "credentials.json", stored.to_json()));

  EXPECT_TRUE(hub.wait_for_handshakes(1, 6s));
  const BinaryResult& result = bridge.wait();
  auto claude = read_file(home / ".claude.json");
  ASSERT_TRUE(claude) << result.out;
  EXPECT_NE(claude->find(assistant.api_secret), std::string::npos);
  EXPECT_NE(claude->find("http://127.0.0.1:3005/mcp"), std::string::npos);
  EXPECT_TRUE(fs::exists(home / ".codex" / "config.toml"));
  EXPECT_NE(result.out.find(
                "🔌 Credentials changed; updated the AI tools' MCP entries: "
                "Antigravity (~/.gemini/antigravity/mcp_config.json), Antigravity Global "
                "(~/.gemini/config/mcp_config.json), Claude Code (~/.claude.json), Claude Code "
                "(~/.claude/mcp.json), OpenAI Codex (~/.codex/config.toml)\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find(assistant.api_secret), std::string::npos) << "secret printed";
}

}  // namespace
}  // namespace vrr::app
