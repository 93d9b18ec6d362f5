/*
 * Checks the credentials file through AppConfig's save and load calls and the StoredCredentials
 * parser beneath them. Tests run in a temporary home, so each starts with no file and the saves
 * within it build on one another through the disk. Some tests compare the raw JSON to fix names,
 * order and nulls; others load the record again to see which members a save kept. Two more rules
 * are covered: a damaged record counts as absent, and a failed save is reported by its return
 * value.
 */
#include "config/app_config.hpp"

#include "config/env_guard.hpp"
#include "util/files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

namespace vrr {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// TempHome's SetUp has already redirected HOME, so credentials_path() points into the temporary
// folder. Its `env` member is declared after `home` and is therefore destroyed first: the
// variables are restored before the folder goes.
class Credentials : public testing::TempHome {
 protected:
  // Looks at the file itself, past the parser, to tell a null member from a missing one. A missing
  // file fails the expectation and then parses as JSON null instead of dereferencing an empty
  // optional.
  ordered_json file_json() const {
    auto text = read_file(AppConfig::credentials_path());
    EXPECT_TRUE(text);
    return ordered_json::parse(text.value_or("null"));
  }
  // Creates the folder itself, because a test may call this before any save has done so. A failed
  // ASSERT here leaves only this helper; the calling test carries on.
  void write_raw(std::string_view text) {
    fs::create_directories(vontari());
    ASSERT_TRUE(write_file_atomic(AppConfig::credentials_path(), text));
  }
};

// The lookup order is HOME, then USERPROFILE, then the current folder. Both variables were set by
// SetUp, so each has to be unset in turn to reach the next choice.
TEST_F(Credentials, PathFollowsHome) {
  EXPECT_EQ(AppConfig::credentials_path(), home.path() / ".vontari" / "credentials.json");
  env.unset("HOME");
  env.set("USERPROFILE", "/users/x");
  EXPECT_EQ(AppConfig::credentials_path(), fs::path("/users/x/.vontari/credentials.json"));
  env.unset("USERPROFILE");
  EXPECT_EQ(AppConfig::credentials_path(), fs::path("./.vontari/credentials.json"));
}

TEST_F(Credentials, FirstSaveWritesAll19MembersInOrderPrivately) {
  ASSERT_TRUE(AppConfig::save_provider("codex"));
  auto text = *read_file(AppConfig::credentials_path());
  // Comparing the whole text fixes member order, the two-space indent and the lack of a final
  // newline. Members without a value are written as null rather than left out, but an unset token
  // is an empty string.
  EXPECT_EQ(text,
            "{\n"
            "  \"email\": null,\n"
            "  \"apiKey\": null,\n"
            "  \"apiSecret\": null,\n"
            "  \"apiBaseUrl\": \"https://api.vontari.com\",\n"
            "  \"token\": \"\",\n"
            "  \"user_id\": null,\n"
            "  \"user_name\": null,\n"
            "  \"user_nickname\": null,\n"
            "  \"default_provider\": \"codex\",\n"
            "  \"default_model\": null,\n"
            "  \"workspace_dir\": null,\n"
            "  \"language\": null,\n"
            "  \"local_api_url\": null,\n"
            "  \"local_api_key\": null,\n"
            "  \"allowed_shell_user_ids\": [],\n"
            "  \"allowed_user_ids\": [],\n"
            "  \"proactive_summary_hour\": null,\n"
            "  \"proactive_target_user_id\": null,\n"
            "  \"sync_mcp\": true\n"
            "}");
  struct stat st {};
  ASSERT_EQ(::stat(AppConfig::credentials_path().c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries, leaving the permissions: 0600 for
  // the file and, below, 0700 for its folder.
  EXPECT_EQ(st.st_mode & 0777, 0600);
  ASSERT_EQ(::stat(vontari().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(vontari()), fs::directory_iterator()), 1);
}

TEST_F(Credentials, ParseAcceptsAliasesAndDefaults) {
  // Uses the snake_case spellings of names that are saved in camelCase. The unknown member `extra`
  // is ignored, and 255 is the largest hour value accepted; the next test shows 256 refused.
  auto c = StoredCredentials::parse(
      R"({"api_key":"k","api_secret":"s","api_url":"http://x","extra":1,"proactive_summary_hour":255})");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->api_key, "k");
  EXPECT_EQ(c->api_secret, "s");
  EXPECT_EQ(c->api_base_url, "http://x");
  EXPECT_EQ(c->token, "");
  EXPECT_TRUE(c->sync_mcp);
  EXPECT_EQ(c->proactive_summary_hour, 255);

  auto minimal = StoredCredentials::parse("{}");
  ASSERT_TRUE(minimal);
  EXPECT_EQ(*minimal, StoredCredentials::empty(""));
  // An explicit null address stays none; only a missing one takes the default.
  EXPECT_EQ(StoredCredentials::parse(R"({"apiBaseUrl":null})")->api_base_url, std::nullopt);
}

TEST_F(Credentials, WrongTypesOrDamageMeanNoRecord) {
  // One bad member rejects the whole record rather than falling back to that member's default. The
  // hour must be an integer from 0 to 255, hence the rows with 256, -1 and 7.5. A null is refused
  // for the token and for a list, though other members allow it.
  for (const char* text : {
           R"({"token":null})",
           R"({"apiKey":5})",
           R"({"allowed_shell_user_ids":["a",1]})",
           R"({"allowed_shell_user_ids":null})",
           R"({"allowed_user_ids":"a,b"})",
           R"({"proactive_summary_hour":256})",
           R"({"proactive_summary_hour":-1})",
           R"({"proactive_summary_hour":7.5})",
           R"({"sync_mcp":"yes"})",
           R"([])",
           R"({"token":"abc")",
           "",
       }) {
    EXPECT_EQ(StoredCredentials::parse(text), std::nullopt) << text;
  }
}

TEST_F(Credentials, RoundTripsEveryMember) {
  // Every value set here differs from the others, so two members swapped in to_json or parse would
  // make the comparison fail. sync_mcp is set to false because true is its default and would hide
  // a lost member.
  StoredCredentials c = StoredCredentials::empty("tok");
  c.email = "a@b.c";
  c.api_key = "key";
  c.api_secret = "sec";
  c.user_id = "u1";
  c.user_name = "Ayşe";
  c.user_nickname = "ay";
  c.default_provider = "codex";
  c.default_model = "m";
  c.workspace_dir = "/w";
  c.language = "en";
  c.local_api_url = "http://l";
  c.local_api_key = "lk";
  c.allowed_shell_user_ids = {"x", "y"};
  c.allowed_user_ids = {"p", "q"};
  c.proactive_summary_hour = 9;
  c.proactive_target_user_id = "t";
  c.sync_mcp = false;
  EXPECT_EQ(StoredCredentials::parse(c.to_json()), c);
}

TEST_F(Credentials, DamagedFileReadsAsAbsentAndIsReplacedOnSave) {
  write_raw("{ not json");
  EXPECT_EQ(AppConfig::load_stored_credentials(), std::nullopt);
  // The save starts from an empty record when the old one cannot be read, so the address comes
  // back as the default. The spaces around the model name are trimmed.
  ASSERT_TRUE(AppConfig::save_model(std::string(" gpt-5 ")));
  auto c = AppConfig::load_stored_credentials();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->default_model, "gpt-5");
  EXPECT_EQ(c->api_base_url, default_base_url());
}

TEST_F(Credentials, SaveCredentialsKeepsOtherMembers) {
  ASSERT_TRUE(AppConfig::save_provider("shell"));
  // The arguments are email, key, secret, token, user id, user name and address, in that order.
  // Saving the provider first gives the call a member it must carry over.
  ASSERT_TRUE(AppConfig::save_credentials(std::nullopt, std::string("k"), std::string("s"), "t1",
                                          std::string("u"), std::nullopt, std::nullopt));
  auto c = *AppConfig::load_stored_credentials();
  EXPECT_EQ(c.default_provider, "shell");
  EXPECT_EQ(c.api_key, "k");
  EXPECT_EQ(c.token, "t1");
  EXPECT_EQ(c.user_id, "u");
  EXPECT_EQ(c.user_name, std::nullopt);
  EXPECT_EQ(c.api_base_url, default_base_url());

  // Only given arguments change; the token always does.
  ASSERT_TRUE(AppConfig::save_credentials(std::string("e@x"), std::nullopt, std::nullopt, "",
                                          std::nullopt, std::string("Name"),
                                          std::string("http://api")));
  c = *AppConfig::load_stored_credentials();
  EXPECT_EQ(c.email, "e@x");
  EXPECT_EQ(c.api_key, "k");
  EXPECT_EQ(c.api_secret, "s");
  EXPECT_EQ(c.token, "");
  EXPECT_EQ(c.user_name, "Name");
  EXPECT_EQ(c.api_base_url, "http://api");

  // A stored null address is filled with the default on the next save.
  write_raw(R"({"apiBaseUrl":null,"token":"x"})");
  ASSERT_TRUE(AppConfig::save_credentials(std::nullopt, std::nullopt, std::nullopt, "y",
                                          std::nullopt, std::nullopt, std::nullopt));
  EXPECT_EQ(AppConfig::load_stored_credentials()->api_base_url, default_base_url());
}

TEST_F(Credentials, SaveModelLanguageAndRunnerSettings) {
  ASSERT_TRUE(AppConfig::save_model(std::string("m1")));
  // A model of only spaces trims to nothing and is stored as null, clearing "m1".
  ASSERT_TRUE(AppConfig::save_model(std::string("   ")));
  EXPECT_TRUE(file_json()["default_model"].is_null());

  // Language names are matched without regard to case and stored as a short code; an unknown name
  // is stored as null, replacing the earlier "en".
  ASSERT_TRUE(AppConfig::save_language(std::string("ENGLISH")));
  EXPECT_EQ(file_json()["language"], "en");
  ASSERT_TRUE(AppConfig::save_language(std::string("klingon")));
  EXPECT_TRUE(file_json()["language"].is_null());

  // Each argument is normalised in its own way: the model and key are trimmed, `~/code` is
  // expanded under the temporary home, and a blank local address becomes the default one instead
  // of null.
  ASSERT_TRUE(AppConfig::save_runner_settings(std::string(" m2 "), std::string("~/code"),
                                              std::string("  "), std::string(" key ")));
  auto j = file_json();
  EXPECT_EQ(j["default_model"], "m2");
  EXPECT_EQ(j["workspace_dir"], (home.path() / "code").string());
  EXPECT_EQ(j["local_api_url"], "http://127.0.0.1:11434/v1");
  EXPECT_EQ(j["local_api_key"], "key");

  // Arguments not given leave their members alone; empty ones reset them.
  ASSERT_TRUE(AppConfig::save_runner_settings(std::nullopt, std::string("\"\""), std::nullopt,
                                              std::string("")));
  j = file_json();
  EXPECT_EQ(j["default_model"], "m2");
  EXPECT_TRUE(j["workspace_dir"].is_null());
  EXPECT_EQ(j["local_api_url"], "http://127.0.0.1:11434/v1");
  EXPECT_TRUE(j["local_api_key"].is_null());
}

TEST_F(Credentials, MtimeAndClear) {
  // Without a file there is no time to report, which is nullopt and not an error.
  EXPECT_EQ(AppConfig::credentials_mtime(), std::nullopt);
  ASSERT_TRUE(AppConfig::save_provider("codex"));
  EXPECT_TRUE(AppConfig::credentials_mtime());
  AppConfig::clear_credentials();
  EXPECT_FALSE(fs::exists(AppConfig::credentials_path()));
  EXPECT_EQ(AppConfig::credentials_mtime(), std::nullopt);
  AppConfig::clear_credentials();  // nothing to delete: still fine
}

TEST_F(Credentials, SaveFailsWhenTheFolderCannotBeMade) {
  // A file where the folder should be.
  ASSERT_TRUE(write_file_atomic(home.path() / "blocker", "x"));
  // HOME now names a regular file, so no `.vontari` folder can be created below it and the save
  // must return false. The guard remembered HOME's value from before SetUp, so this second change
  // does not affect what is restored.
  env.set("HOME", (home.path() / "blocker").string());
  EXPECT_FALSE(AppConfig::save_provider("codex"));
}

}  // namespace
}  // namespace vrr
