// `login` through the real binary against the fake collaboration service.

#include "fakes/fake_vontari_service.hpp"
#include "fakes/test_env.hpp"
#include "main/binary_runner.hpp"
#include "util/files.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace vrr::app {
namespace {

namespace fs = std::filesystem;
using vrr::testing::BinaryResult;
using vrr::testing::BinaryRun;
using vrr::testing::run_binary;

// Compared whole against standard error in WithoutKeyAndSecretItOnlyExplains. The text is Turkish
// although login() sets VONTARI_LANG to en, so translating this message would break that test.
const std::string kApiKeyOnly =
    "⚠️ Vontari RO Rirado yalnızca AI Asistan API anahtarı (API Key + API Secret) ile "
    "çalışır.\nVontari uygulamasında 'AI Asistanlar' menüsünden bir asistan oluşturup:\n"
    "  vontari-ro-rirado login --api-key <API_KEY> --api-secret <API_SECRET>\n"
    "komutuyla bağlanabilirsiniz.\n";

// Each test gets its own fake service and its own temporary home, so credentials written by one
// test can't sign in another. Within a test the home stays the same across login() calls, which
// lets a second run see what the first one left behind.
class LoginCommand : public ::testing::Test {
 protected:
  // The members are built before this body runs, so fake_ is ready to take the account. The id and
  // name given here come back as user_id and user_name in the saved file.
  LoginCommand() { assistant_ = fake_.add_assistant("asst-7", "Yardımcı"); }

  // Puts the subcommand in front of the given arguments, so login({}) runs plain `login`. MCP sync
  // is off by default, which lets the tests compare the sign-in output exactly.
  BinaryResult login(std::vector<std::string> args, bool sync_mcp = false) {
    BinaryRun r;
    r.args = {"login"};
    r.args.insert(r.args.end(), args.begin(), args.end());
    r.env = {{"VONTARI_API_URL", fake_.base_url()},
             {"VONTARI_DEVICE_ID", "dev-login-test"},
             {"VONTARI_SYNC_MCP", sync_mcp ? "1" : "0"},
             {"VONTARI_LANG", "en"}};
    // Settings in the shell that started the tests must not decide the outcome. With a key or
    // secret from outside, the tests that pass none would no longer show what the command does
    // without one.
    r.unset = {"VONTARI_API_KEY", "VONTARI_API_SECRET", "VONTARI_SECRET_KEY",
               "VONTARI_TOKEN",   "VONTARI_EMAIL",      "VONTARI_PASSWORD",
               "NO_COLOR"};
    r.home = home_;
    r.cwd = home_;  // no stray .env file on the way up
    return run_binary(r);
  }

  fs::path credentials() const { return home_ / ".vontari" / "credentials.json"; }

  test::FakeVontariService fake_;
  test::FakeAccount assistant_;
  test::TempDir home_dir_{"vrr-login"};
  // Has to stay below home_dir_: members are initialised in the order they are declared, and this
  // one calls home_dir_.path().
  fs::path home_ = home_dir_.path();
};

TEST_F(LoginCommand, SignsInAndSavesTheCredentials) {
  auto r = login({"--api-key", assistant_.api_key, "--api-secret", assistant_.api_secret});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "🔐 Vontari RO Rirado Login\n"
            "Authenticating via API Key (TokenExchange)...\n"
            "✅ API Key authentication successful!\n"
            "Credentials saved to ~/.vontari/credentials.json\n");
  EXPECT_EQ(r.err, "");

  auto exchange = fake_.server().requests_to("/api/ApiKeys/TokenExchange");
  ASSERT_EQ(exchange.size(), 1u);
  EXPECT_EQ(exchange[0].form_field("DeviceId"), "dev-login-test");

  auto text = read_file(credentials());
  ASSERT_TRUE(text);
  auto saved = nlohmann::json::parse(*text);
  EXPECT_EQ(saved.size(), 19u);
  EXPECT_EQ(saved["email"], nullptr);
  EXPECT_EQ(saved["apiKey"], assistant_.api_key);
  EXPECT_EQ(saved["apiSecret"], assistant_.api_secret);
  EXPECT_EQ(saved["token"], fake_.issued_tokens().back());
  EXPECT_EQ(saved["user_id"], "asst-7");
  EXPECT_EQ(saved["user_name"], "Yardımcı");
  EXPECT_EQ(saved["apiBaseUrl"], fake_.base_url());
  EXPECT_EQ(fs::status(credentials()).permissions() & fs::perms::group_all, fs::perms::none);
}

// Starts from a file with a key pair and an empty token. With no arguments the pair has to come
// from that file, and the new token is written back into it.
TEST_F(LoginCommand, UsesTheStoredKeyWhenNoneIsGiven) {
  fs::create_directories(home_ / ".vontari");
  nlohmann::json stored = {{"apiKey", assistant_.api_key},
                           {"apiSecret", assistant_.api_secret},
                           {"token", ""},
                           {"default_provider", "codex"}};
  ASSERT_TRUE(write_file_atomic(credentials(), stored.dump()).ok());
  auto r = login({});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  auto saved = nlohmann::json::parse(*read_file(credentials()));
  EXPECT_EQ(saved["token"], fake_.issued_tokens().back());
  EXPECT_EQ(saved["default_provider"], "codex");  // other settings stay
}

// A key without a secret is not enough, and an email with a password does not make up for it. The
// request count of zero shows that the command stops before it contacts the service.
TEST_F(LoginCommand, WithoutKeyAndSecretItOnlyExplains) {
  auto r = login({"--api-key", "k", "--email", "a@b.c", "--password", "pw"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "🔐 Vontari RO Rirado Login\n");
  EXPECT_EQ(r.err, kApiKeyOnly);
  EXPECT_EQ(fake_.server().request_count(), 0u);
  EXPECT_FALSE(fs::exists(credentials()));
}

// Unlike a failed save, a refused sign-in ends with status 0, so the reason is found only on
// standard error. The last case passes empty strings: they count as given, so the command tries to
// sign in instead of printing kApiKeyOnly.
TEST_F(LoginCommand, RefusedSignInsAreReportedAndStillSucceed) {
  test::FakeAccount person;
  person.id = "p1";
  person.api_key = "person-key";
  person.api_secret = "person-secret";
  person.is_assistant = false;
  // The pair matches a registered account, so what sets this case apart from the wrong secret is
  // is_assistant being false.
  fake_.add_account(person);

  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--api-key", assistant_.api_key, "--api-secret", "wrong"},
       "Geçersiz API anahtarı veya gizli anahtar (401 Unauthorized)"},
      {{"--api-key", "person-key", "--api-secret", "person-secret"},
       "RO Rirado yalnızca AI Asistan hesapları ile kullanılabilir. Vontari > AI Asistanlar "
       "menüsünden bir asistan oluşturup API anahtarını girin."},
      {{"--api-key", "", "--api-secret", ""},
       "Geçersiz API anahtarı veya gizli anahtar (401 Unauthorized)"},
  };
  for (const Case& c : cases) {
    auto r = login(c.args);
    EXPECT_EQ(r.exit_code, 0) << c.error;
    EXPECT_EQ(r.out, "🔐 Vontari RO Rirado Login\nAuthenticating via API Key (TokenExchange)...\n");
    EXPECT_EQ(r.err, "❌ API Key Login failed: " + c.error + "\n");
    EXPECT_FALSE(fs::exists(credentials()));
  }
}

// With a plain file named .vontari, credentials.json can't be created below it. The sign-in itself
// succeeds first, so its success line is printed and only the saved line is missing.
TEST_F(LoginCommand, AFailedSaveEndsWithStatusOne) {
  // A file where the runner's folder should be.
  std::ofstream(home_ / ".vontari") << "in the way";
  auto r = login({"--api-key", assistant_.api_key, "--api-secret", assistant_.api_secret});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("✅ API Key authentication successful!\n"), std::string::npos);
  EXPECT_EQ(r.out.find("Credentials saved"), std::string::npos);
  // Searching backwards from position 0 can only match at the very start, so this checks that the
  // text begins with "Error: ".
  EXPECT_EQ(r.err.rfind("Error: ", 0), 0u) << r.err;
}

// The run without sync has to come first: both share one home, and the second run creates the
// .claude.json whose absence is checked after the first.
TEST_F(LoginCommand, McpStepRunsOnlyWhenSyncIsOn) {
  auto off = login({"--api-key", assistant_.api_key, "--api-secret", assistant_.api_secret});
  EXPECT_EQ(off.err, "");
  EXPECT_EQ(off.out.find("MCP"), std::string::npos);
  EXPECT_FALSE(fs::exists(home_ / ".claude.json"));
  auto on = login({"--api-key", assistant_.api_key, "--api-secret", assistant_.api_secret},
                  /*sync_mcp=*/true);
  EXPECT_EQ(on.exit_code, 0) << on.err;
  // One search over adjoining lines also pins their order: the credentials are reported as saved
  // before the MCP step starts.
  EXPECT_NE(on.out.find("Credentials saved to ~/.vontari/credentials.json\n"
                        "🔌 Configuring Vontari MCP integration...\n"
                        "  ✅ Antigravity (~/.gemini/antigravity/mcp_config.json)\n"),
            std::string::npos)
      << on.out;
  EXPECT_TRUE(fs::exists(credentials()));
  auto claude = read_file(home_ / ".claude.json");
  ASSERT_TRUE(claude);
  EXPECT_NE(claude->find(assistant_.api_secret), std::string::npos);
}

}  // namespace
}  // namespace vrr::app
