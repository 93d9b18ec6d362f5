#include "config/app_config.hpp"

#include "config/env_guard.hpp"
#include "util/files.hpp"

#include <gtest/gtest.h>

#include <map>

namespace vrr {
namespace {

namespace fs = std::filesystem;

// A fixed environment for the assembly rules.
struct FakeEnv {
  // The transparent comparator std::less<> lets find() take a string_view without building a
  // std::string first.
  std::map<std::string, std::string, std::less<>> vars;
  AppConfig::EnvLookup lookup() const {
    // The returned function refers to this object, so the FakeEnv must outlive each use of it.
    return [this](std::string_view name) -> std::optional<std::string> {
      auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  }
};

// The environment is a local that lives until from_sources() returns, which covers the lookup's
// reference to it. Leaving out the record stands for a machine with nothing stored.
AppConfig assemble(std::map<std::string, std::string, std::less<>> vars,
                   const std::optional<StoredCredentials>& stored = std::nullopt) {
  FakeEnv env{std::move(vars)};
  return AppConfig::from_sources(env.lookup(), stored);
}

// With neither variables nor a record, what remains is the defaults. The precedence tests below
// rely on them to tell a default from a stored value.
TEST(AppConfigDefaults, MatchTheBuiltInValues) {
  AppConfig c = assemble({});
  EXPECT_EQ(c.api_url, "https://api.vontari.com");
  EXPECT_EQ(c.provider, "antigravity");
  EXPECT_EQ(c.local_api_url, "http://127.0.0.1:11434/v1");
  EXPECT_EQ(c.watch_label, "cli");
  EXPECT_TRUE(c.sync_mcp);
  EXPECT_FALSE(c.auto_approve_shell);
  EXPECT_FALSE(c.token);
  EXPECT_TRUE(c.allowed_shell_user_ids.empty());
}

// The second name counts only when the first is missing: with both set, "a" from
// VONTARI_API_SECRET wins over "b".
TEST(AppConfigEnv, SecretFallsBackToSecretKey) {
  EXPECT_EQ(assemble({{"VONTARI_SECRET_KEY", "b"}}).api_secret, "b");
  EXPECT_EQ(assemble({{"VONTARI_API_SECRET", "a"}, {"VONTARI_SECRET_KEY", "b"}}).api_secret, "a");
}

TEST(AppConfigEnv, DailySummaryHour) {
  // Hours run from 0 to 23. Surrounding spaces and one plus sign are accepted, so " 23 " gives 23
  // and "+7" gives 7. A second sign, trailing letters, a hex prefix or a bare "+" make the text
  // invalid, and 300 must be refused although it does not fit the eight-bit result.
  const std::pair<const char*, std::optional<std::uint8_t>> cases[] = {
      {"7", 7},    {"+7", 7}, {" 23 ", 23}, {"0", 0},   {"24", {}},  {"-1", {}},
      {"300", {}}, {"", {}},  {"+", {}},    {"7a", {}}, {"++7", {}}, {"0x7", {}},
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(assemble({{"VONTARI_DAILY_SUMMARY_HOUR", text}}).proactive_summary_hour, want)
        << "'" << text << "'";
  }
  // An invalid value leaves the stored hour in place.
  StoredCredentials s = StoredCredentials::empty("");
  s.proactive_summary_hour = 5;
  EXPECT_EQ(assemble({{"VONTARI_DAILY_SUMMARY_HOUR", "24"}}, s).proactive_summary_hour, 5);
}

TEST(AppConfigEnv, FlagsListsAndWords) {
  EXPECT_TRUE(assemble({{"AUTO_APPROVE_SHELL", "TRUE"}}).auto_approve_shell);
  EXPECT_TRUE(assemble({{"AUTO_APPROVE_SHELL", "1"}}).auto_approve_shell);
  EXPECT_FALSE(assemble({{"AUTO_APPROVE_SHELL", "yes"}}).auto_approve_shell);
  EXPECT_FALSE(assemble({{"AUTO_APPROVE_SHELL", " 1"}}).auto_approve_shell);

  EXPECT_FALSE(assemble({{"VONTARI_SYNC_MCP", " No "}}).sync_mcp);
  EXPECT_FALSE(assemble({{"VONTARI_SYNC_MCP", "0"}}).sync_mcp);
  EXPECT_TRUE(assemble({{"VONTARI_SYNC_MCP", "maybe"}}).sync_mcp);

  EXPECT_EQ(assemble({{"VONTARI_ALLOWED_SHELL_USERS", " a, ,b ,,c"}}).allowed_shell_user_ids,
            (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(assemble({{"VONTARI_ALLOWED_USERS", "p , q,"}}).allowed_user_ids,
            (std::vector<std::string>{"p", "q"}));

  EXPECT_EQ(assemble({{"VONTARI_LANG", "Türkçe"}}).language, "tr");
  EXPECT_EQ(assemble({{"VONTARI_PROACTIVE_TARGET_USER", "  u9 "}}).proactive_target_user_id, "u9");
  EXPECT_EQ(assemble({{"VONTARI_PROACTIVE_TARGET_USER", "  "}}).proactive_target_user_id,
            std::nullopt);
  EXPECT_EQ(assemble({{"VONTARI_LOCAL_API_KEY", " k "}}).local_api_key, "k");
}

StoredCredentials full_record() {
  StoredCredentials s = StoredCredentials::empty("stored-token");
  s.email = "s@e";
  s.api_key = "skey";
  s.api_secret = "ssecret";
  s.api_base_url = "http://stored-url";
  s.user_id = "u";
  s.user_name = "n";
  s.user_nickname = "nick";
  s.default_provider = "codex";
  s.default_model = "smodel";
  s.workspace_dir = "/stored/ws";
  s.language = "en";
  s.local_api_url = " http://stored-local ";
  s.local_api_key = "slk";
  s.allowed_shell_user_ids = {"s1"};
  s.allowed_user_ids = {"a1"};
  s.proactive_summary_hour = 8;
  s.proactive_target_user_id = "target";
  s.sync_mcp = false;
  return s;
}

TEST(AppConfigPrecedence, StoredValuesFillWhatTheEnvironmentLeft) {
  AppConfig c = assemble({}, full_record());
  EXPECT_EQ(c.token, "stored-token");
  EXPECT_EQ(c.email, "s@e");
  EXPECT_EQ(c.api_key, "skey");
  EXPECT_EQ(c.api_secret, "ssecret");
  EXPECT_EQ(c.user_nickname, "nick");
  EXPECT_EQ(c.provider, "codex");
  EXPECT_EQ(c.model, "smodel");
  EXPECT_EQ(c.workspace_dir, "/stored/ws");
  EXPECT_EQ(c.language, "en");
  EXPECT_EQ(c.local_api_url, " http://stored-local ");  // untrimmed, as stored
  EXPECT_EQ(c.local_api_key, "slk");
  EXPECT_EQ(c.allowed_shell_user_ids, std::vector<std::string>{"s1"});
  EXPECT_EQ(c.allowed_user_ids, std::vector<std::string>{"a1"});
  EXPECT_EQ(c.proactive_summary_hour, 8);
  EXPECT_EQ(c.proactive_target_user_id, "target");
  // The stored address and MCP flag are never read back.
  EXPECT_EQ(c.api_url, default_base_url());
  EXPECT_TRUE(c.sync_mcp);
}

TEST(AppConfigPrecedence, EnvironmentWins) {
  AppConfig c = assemble({{"VONTARI_TOKEN", "env-token"},
                          {"VONTARI_API_KEY", "ekey"},
                          {"VONTARI_AI_PROVIDER", "shell"},
                          {"VONTARI_AI_MODEL", "emodel"},
                          {"VONTARI_WORKSPACE_DIR", "/env/ws"},
                          {"VONTARI_LANG", "tr"},
                          {"VONTARI_API_URL", "http://env-url"},
                          {"VONTARI_ALLOWED_SHELL_USERS", "e1"},
                          {"VONTARI_ALLOWED_USERS", "e2"}},
                         full_record());
  EXPECT_EQ(c.token, "env-token");
  EXPECT_EQ(c.api_key, "ekey");
  EXPECT_EQ(c.api_secret, "ssecret");
  EXPECT_EQ(c.provider, "shell");
  EXPECT_EQ(c.model, "emodel");
  EXPECT_EQ(c.workspace_dir, "/env/ws");
  EXPECT_EQ(c.language, "tr");
  EXPECT_EQ(c.api_url, "http://env-url");
  EXPECT_EQ(c.allowed_shell_user_ids, std::vector<std::string>{"e1"});
  EXPECT_EQ(c.allowed_user_ids, std::vector<std::string>{"e2"});
}

// What counts is whether the variable is present, not whether its value can be used. The full
// record has a usable value for each field tried, so a result equal to that value would mean the
// fallback was wrongly taken.
TEST(AppConfigPrecedence, ASetButUnusableVariableStillBlocksTheStoredValue) {
  // White space for the local URL: the default stays and the stored URL is not used.
  AppConfig c = assemble({{"VONTARI_LOCAL_API_URL", "   "}}, full_record());
  EXPECT_EQ(c.local_api_url, "http://127.0.0.1:11434/v1");
  // An unrecognised language: no language at all, the stored one is skipped.
  c = assemble({{"VONTARI_LANG", "klingon"}}, full_record());
  EXPECT_EQ(c.language, std::nullopt);
  // A workspace that normalises to nothing blocks the stored one too.
  c = assemble({{"VONTARI_WORKSPACE_DIR", "  "}}, full_record());
  EXPECT_EQ(c.workspace_dir, std::nullopt);
  // A blank stored local URL is not used.
  StoredCredentials s = full_record();
  s.local_api_url = "  ";
  EXPECT_EQ(assemble({}, s).local_api_url, "http://127.0.0.1:11434/v1");
}

TEST(AppConfigPrecedence, EmptyStoredTokenGivesNoToken) {
  EXPECT_EQ(assemble({}, StoredCredentials::empty("")).token, std::nullopt);
}

class WorkspacePath : public testing::TempHome {};

// Order matters: trim, remove one matching pair of quotes, trim again, then expand the tilde. "
// '~/projects'  " becomes '~/projects', then ~/projects, then the folder under home. The second
// trim is why a quoted space gives nothing. The tilde is expanded only when alone or followed by a
// slash or backslash, so "~bob/x" stays. A lone quote cannot be both ends of a pair and is kept.
TEST_F(WorkspacePath, Normalisation) {
  const std::string h = home.path().string();
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"  '~/projects'  ", (home.path() / "projects").string()},
      {"~", h},
      {"~\\work", (home.path() / "work").string()},
      {"\"\"", std::nullopt},
      {"   ", std::nullopt},
      {"' '", std::nullopt},
      {"~bob/x", "~bob/x"},
      {"'/a/b\"", "'/a/b\""},  // mismatched quotes stay
      {"\"/x y\"", "/x y"},
      {"'", "'"},
      {" /plain ", "/plain"},
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(AppConfig::normalize_workspace_path(text), want) << "'" << text << "'";
  }
}

// The steps depend on each other, as each changes the same process environment. USERPROFILE is
// reached only once HOME is removed altogether, and "." is the answer when neither gives a path.
TEST_F(WorkspacePath, UserHomeDirIsTrimmedAndFallsBack) {
  env.set("HOME", "  /h/me  ");
  EXPECT_EQ(AppConfig::user_home_dir(), fs::path("/h/me"));
  env.set("HOME", "  ");
  EXPECT_EQ(AppConfig::user_home_dir(), fs::path("."));  // HOME set: USERPROFILE not consulted
  env.unset("HOME");
  env.set("USERPROFILE", "C:/Users/x");
  EXPECT_EQ(AppConfig::user_home_dir(), fs::path("C:/Users/x"));
  env.unset("USERPROFILE");
  EXPECT_EQ(AppConfig::user_home_dir(), fs::path("."));
}

// Adds a cleaned environment to the temporary home. Variables win over the file, so one left set
// in the developer's shell would change what load() returns.
class AppConfigLoad : public testing::TempHome {
 protected:
  void SetUp() override {
    // The override replaces the base version, so it must be called by name for the temporary home
    // to be set up.
    TempHome::SetUp();
    for (const char* v :
         {"VONTARI_API_URL", "VONTARI_API_KEY", "VONTARI_API_SECRET", "VONTARI_SECRET_KEY",
          "VONTARI_EMAIL", "VONTARI_PASSWORD", "VONTARI_TOKEN", "VONTARI_AI_PROVIDER",
          "VONTARI_AI_MODEL", "VONTARI_WORKSPACE_DIR", "VONTARI_LANG", "VONTARI_LOCAL_API_URL",
          "VONTARI_LOCAL_API_KEY", "VONTARI_WATCH_LABEL", "AUTO_APPROVE_SHELL",
          "VONTARI_ALLOWED_SHELL_USERS", "VONTARI_DAILY_SUMMARY_HOUR",
          "VONTARI_PROACTIVE_TARGET_USER", "VONTARI_SYNC_MCP"}) {
      env.unset(v);
    }
  }
};

TEST_F(AppConfigLoad, ReadsTheProcessEnvironmentAndTheFile) {
  // Writes the file that load() reads below. An assertion is used because the remaining checks
  // mean nothing without it.
  ASSERT_TRUE(AppConfig::save_credentials(std::nullopt, std::string("k"), std::string("s"), "t",
                                          std::nullopt, std::nullopt, std::nullopt));
  env.set("VONTARI_AI_PROVIDER", "claude-code");
  env.set("VONTARI_WATCH_LABEL", "ai");
  // Neither byte can occur in valid UTF-8. Since the variable counts as unset rather than
  // unusable, it does not block the stored key "k".
  env.set("VONTARI_API_KEY", "\xff\xfe");  // not valid text: counts as unset
  AppConfig c = AppConfig::load();
  EXPECT_EQ(c.api_key, "k");
  EXPECT_EQ(c.api_secret, "s");
  EXPECT_EQ(c.token, "t");
  EXPECT_EQ(c.provider, "claude-code");
  EXPECT_EQ(c.watch_label, "ai");
}

TEST_F(AppConfigLoad, WrongTypedFileIsIgnoredSilently) {
  // The null token has the wrong type, and that discards the whole record: the well-formed apiKey
  // beside it is lost too.
  ASSERT_TRUE(write_file_atomic(AppConfig::credentials_path(), R"({"token":null,"apiKey":"k"})"));
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // Runs between the start of capturing and the checks, so a warning printed by load() on either
  // stream would fail the test.
  AppConfig c = AppConfig::load();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(c.api_key, std::nullopt);
}

TEST_F(AppConfigLoad, ResolvedLanguage) {
  env.set("LANG", "en_US.UTF-8");
  // By POSIX rules LC_ALL and LC_MESSAGES outrank LANG, so they are removed to let LANG decide.
  env.unset("LC_ALL");
  env.unset("LC_MESSAGES");
  AppConfig c;
  EXPECT_EQ(c.resolved_language(), Lang::En);
  c.language = "tr";
  EXPECT_EQ(c.resolved_language(), Lang::Tr);
  // An unknown code is treated like no language, so the answer comes from LANG again instead of
  // keeping the earlier Turkish.
  c.language = "??";
  EXPECT_EQ(c.resolved_language(), Lang::En);
}

}  // namespace
}  // namespace vrr
