// `bridge` through the real binary against the fake collaboration service and its hub: it
// connects, completes the handshake, pings, renews its token, answers a direct message with
// the shell engine, comes back after the service restarts, and never prints its token.

#include "fakes/eventually.hpp"
#include "fakes/fake_hub.hpp"
#include "fakes/fake_vontari_service.hpp"
#include "fakes/test_env.hpp"
#include "main/binary_runner.hpp"
#include "main/bridge_run.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace vrr::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::eventually;
using vrr::testing::BackgroundRun;
using vrr::testing::BinaryResult;
using vrr::testing::BinaryRun;
using vrr::testing::comments_containing;
using vrr::testing::OwnCopy;
using vrr::testing::shell_bridge_run;

constexpr char kRecordSeparator = '\x1e';

TEST(BridgeCommand, ConnectsAnswersRenewsAndReconnectsWithoutPrintingItsToken) {
  test::FakeVontariService fake;
  test::FakeHub hub(fake, 1s);
  auto assistant = fake.add_assistant("asst-b", "Bridge Bot");
  // Tokens this short-lived are renewed whenever the bridge checks them.
  fake.set_token_lifetime(120s);

  test::TempDir home_dir("vrr-bridge");
  const fs::path home = home_dir.path();

  BinaryRun run = shell_bridge_run(fake, assistant, home, "dev-bridge-test");
  run.env["VONTARI_LOG"] = "debug";
  // The bridge runs until it is stopped at the end; the scenario below fits well inside this.
  run.timeout = 40s;
  OwnCopy copy(home, "vrr-bridge-test-");
  run.binary = copy.binary;
  BackgroundRun bridge(run);

  // Connected with a handshake.
  EXPECT_TRUE(hub.wait_for_handshakes(1, 15s));
  // A direct message is answered by the shell engine.
  hub.push_invocation("ReceiveInboxEvent", nlohmann::json::array({{{"dynamicId", "dm-1"},
                                                                   {"dynamicType", 3},
                                                                   {"commentId", "c-1"},
                                                                   {"createdBy", "user-9"},
                                                                   {"text", "$ echo bridged"}}}));
  EXPECT_TRUE(eventually([&] { return 0 < comments_containing(fake, "dm-1", "bridged"); }, 10s));

  // The service goes away and comes back: the bridge reconnects and signs in again.
  std::size_t tokens_before = fake.issued_tokens().size();
  fake.server().stop();
  std::this_thread::sleep_for(800ms);
  fake.server().start();
  EXPECT_TRUE(hub.wait_for_handshakes(2, 12s));
  EXPECT_GT(fake.issued_tokens().size(), tokens_before);

  // The hub's keep-alive ping every 15 s.
  EXPECT_TRUE(hub.wait_for_frame(
      [](const std::string& f) { return f == std::string("{\"type\":6}") + kRecordSeparator; },
      20s));

  copy.stop();
  const BinaryResult& result = bridge.wait();
  EXPECT_FALSE(result.timed_out);
  const std::string printed = result.out + result.err;
  EXPECT_NE(printed.find("Vontari CLI Bridge starting"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Received Direct Message (DM) event"), std::string::npos) << printed;
  ASSERT_FALSE(fake.issued_tokens().empty());
  for (const auto& token : fake.issued_tokens()) {
    EXPECT_EQ(printed.find(token), std::string::npos) << "token printed";
  }
  EXPECT_EQ(printed.find(assistant.api_secret), std::string::npos) << "secret printed";
}

TEST(BridgeCommand, EngineGivenOnTheCommandLineOutlivesReloadsOfTheCredentialsFile) {
  test::FakeVontariService fake;
  test::FakeHub hub(fake, 1s);
  auto assistant = fake.add_assistant("asst-p", "Pinned Bot");

  test::TempDir home_dir("vrr-bridge");
  const fs::path home = home_dir.path();
  const fs::path credentials = home / ".vontari" / "credentials.json";
  const fs::path workspace = home / "ws-from-file";
  fs::create_directories(workspace);

  BinaryRun run = shell_bridge_run(fake, assistant, home, "dev-bridge-pin");
  run.args = {"bridge", "--provider", "shell", "--model", "pinned-model", "--auto-approve"};
  run.timeout = 30s;
  OwnCopy copy(home, "vrr-bridge-pin-");
  run.binary = copy.binary;
  BackgroundRun bridge(run);

  ASSERT_TRUE(hub.wait_for_handshakes(1, 10s));
  // Signing in wrote the credentials file; another process now stores other defaults in it.
  ASSERT_TRUE(eventually([&] { return fs::exists(credentials); }, 5s));
  std::this_thread::sleep_for(1100ms);
  {
    std::ifstream in(credentials);
    nlohmann::ordered_json stored = nlohmann::ordered_json::parse(in);
    stored["default_provider"] = "codex";
    stored["default_model"] = "file-model";
    // Followed as usual: the answer shows that the reload happened.
    stored["workspace_dir"] = workspace.string();
    std::ofstream(credentials) << stored.dump(2);
  }
  // Reloaded within a second or so.
  std::this_thread::sleep_for(2s);

  // A plain message (not shell-like) goes to the engine given on the command line.
  hub.push_invocation("ReceiveInboxEvent",
                      nlohmann::json::array({{{"dynamicId", "dm-p"},
                                              {"dynamicType", 3},
                                              {"commentId", "c-p"},
                                              {"createdBy", "user-9"},
                                              {"text", "printf pinned-%s engine; pwd"}}}));
  EXPECT_TRUE(
      eventually([&] { return 0 < comments_containing(fake, "dm-p", "pinned-engine"); }, 8s))
      << (fake.comments_in("dm-p").empty() ? std::string("no answer")
                                           : fake.comments_in("dm-p").front().detail);
  EXPECT_TRUE(0 < comments_containing(fake, "dm-p", "ws-from-file"));
  copy.stop();
}

}  // namespace
}  // namespace vrr::app
