// Every API route over the wire: members in ascending key order at every level, texts in both
// languages, failures told inside status-200 JSON, and sign-in against the fake service.

#include "fakes/fake_vontari_service.hpp"
#include "fakes/tools/fake_tools.hpp"
#include "providers/discovery.hpp"
#include "providers/session_store.hpp"
#include "server_fixture.hpp"

#include <filesystem>
#include <fstream>

namespace vrr::web {
namespace {

using nlohmann::json;

// A member-by-member reply is written in ascending key order at every level exactly when it
// equals its own re-serialisation as a sorted object.
void expect_sorted(const std::string& body) {
  // Parsing without exceptions turns bad JSON into a discarded value, which the next line reports
  // along with the body. json keeps object members sorted, so {"b":1,"a":2} dumps as {"a":2,"b":1}
  // and differs. The dump has no spaces, so the reply must be compact too.
  auto j = json::parse(body, nullptr, false);
  ASSERT_FALSE(j.is_discarded()) << body;
  EXPECT_EQ(body, j.dump()) << "keys not in ascending order";
}

// Stand-ins for the components that are not part of this module, recording their calls.
struct Calls {
  std::mutex m;
  // One entry per MCP sync, as "key@url".
  std::vector<std::string> mcp;
  std::vector<std::string> installs;
  int restarts = 0;
  // The port handed over with each restart, in order of the calls.
  std::vector<std::uint16_t> restart_ports;
};

class Api : public ServerTest {
 protected:
  // The members are initialised before this body runs, so the cache is emptied with the narrow
  // PATH already set, and later lookups see that PATH rather than an earlier test's results.
  Api() : path_env_("PATH", "/usr/bin:/bin"), url_env_("VONTARI_API_URL", std::nullopt) {
    providers::clear_binary_cache();
    assistant_ = fake_.add_assistant("asst-1", "Helper Bot");
  }
  // Tool paths found under this test's PATH must not answer lookups in the next test of the same
  // process.
  ~Api() override { providers::clear_binary_cache(); }

  AppConfig base_config() const {
    AppConfig c;
    c.api_url = fake_.base_url();
    c.sync_mcp = true;
    return c;
  }

  DashboardServices recording() {
    auto s = test::stand_in_dashboard_services();
    s.configure_all_mcp = [calls = calls_](std::string key, std::string,
                                           std::string url) -> Task<std::vector<std::string>> {
      // The coroutine has no co_await while it holds this lock, so it cannot be suspended with the
      // mutex taken.
      std::lock_guard lock(calls->m);
      calls->mcp.push_back(key + "@" + url);
      // The sign-in reply hands these names on as "mcp_synced".
      co_return std::vector<std::string>{"Claude Code", "Codex"};
    };
    return s;
  }

  test::ScopedEnv path_env_;
  test::ScopedEnv url_env_;
  test::FakeVontariService fake_;
  test::FakeAccount assistant_;
  std::shared_ptr<Calls> calls_ = std::make_shared<Calls>();
};

// The key "0123456789" is too short to show in part and becomes eight asterisks, while
// "abcdef123456" keeps its first six and last four characters as "abcdef...3456". The name shown
// is the user's name, else the email, else the program's own name.
TEST_F(Api, CredentialsShowDerivedValuesButNeverTheSecrets) {
  struct Case {
    std::optional<std::string> key;
    std::optional<std::string> user_name;
    std::optional<std::string> email;
    json masked;
    std::string display;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, std::nullopt, nullptr, "Vontari RO Rirado"},
      {"0123456789", std::nullopt, "a@b.example", "********", "a@b.example"},
      {"abcdef123456", "Ayşe", "a@b.example", "abcdef...3456", "Ayşe"},
  };
  start(base_config());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display);
    // Changes the configuration of the running server under its lock, so no restart is needed
    // between rows. block_on returns when the coroutine is done, and the lambda lives until the
    // end of this statement, so its captures outlast their use.
    runtime_.block_on([&]() -> Task<void> {
      auto cfg = co_await shared_->lock();
      cfg->api_key = c.key;
      cfg->api_secret = c.key ? std::optional<std::string>("s3cret-value") : std::nullopt;
      cfg->user_name = c.user_name;
      cfg->email = c.email;
    }());
    std::string body = raw_body("GET", "/api/credentials");
    expect_sorted(body);
    // Searches the raw text, so the secret would be found under whatever member it appeared.
    EXPECT_EQ(body.find("s3cret-value"), std::string::npos);
    auto j = json::parse(body);
    EXPECT_EQ(j["api_key_masked"], c.masked);
    EXPECT_EQ(j["user_name"], c.display);
    EXPECT_EQ(j["is_authenticated"], c.key.has_value());
    EXPECT_EQ(j["has_api_secret"], c.key.has_value());
    EXPECT_EQ(j["api_url"], fake_.base_url());
    // Fixes the number of members, so an added one fails here until someone has looked at what it
    // reveals.
    EXPECT_EQ(j.size(), 8u);
  }
}

TEST_F(Api, StatusWithoutAccountInBothLanguages) {
  for (const char* lang : {"en", "tr"}) {
    SCOPED_TRACE(lang);
    test::ScopedEnv l("VONTARI_LANG", lang);
    start(base_config());
    std::string body = raw_body("GET", "/api/status");
    expect_sorted(body);
    auto j = json::parse(body);
    EXPECT_EQ(j["is_authenticated"], false);
    EXPECT_EQ(j["user_name"], "Vontari RO Rirado");
    EXPECT_EQ(j["user_id"], nullptr);
    EXPECT_EQ(j["language"], lang);
    // The environment chose the language here, and that is not reported as an override; only a
    // choice kept in the configuration is.
    EXPECT_EQ(j["language_override"], nullptr);
    EXPECT_EQ(j["providers_available"]["shell"], true);
    EXPECT_EQ(j["providers_available"].size(), 5u);
    // The shell is available, as checked above, but does not count as an AI tool, so this stays
    // false with nothing else installed.
    EXPECT_EQ(j["has_any_ai_cli"], false);
    EXPECT_EQ(j["os"], "linux");
    EXPECT_EQ(j["version"], "0.1.1");
    EXPECT_EQ(j["antigravity_mode"], "cli");
    EXPECT_EQ(j["is_running"], true);
    EXPECT_EQ(j["service_installed"], false);
    EXPECT_EQ(j["permissions"]["os"], "linux");
    EXPECT_EQ(j["permissions"]["workspace_status"], nullptr);
    ASSERT_TRUE(j["install_guides"].contains("claude-code"));
    std::string hint = j["install_guides"]["claude-code"]["login_hint"];
    // Compares two truths: the Turkish phrase must be there for "tr" and must be absent for "en".
    EXPECT_EQ(hint.find("İlk kullanım") != std::string::npos, std::string(lang) == "tr");
    EXPECT_EQ(j["allowed_user_ids"], json::array());
    EXPECT_EQ(j.size(), 23u);
    // The next round starts a server of its own under the other language, so this one has to end
    // first.
    server_->stop();
  }
}

TEST_F(Api, StatusSeesInstalledToolsAndTheWorkspace) {
  test::ScopedEnv path("PATH", test::fake_tools_dir() + ":/usr/bin:/bin");
  // PATH changed after the fixture emptied the cache, so it is emptied again; a result from the
  // narrower PATH would hide the fake tools.
  providers::clear_binary_cache();
  AppConfig c = base_config();
  c.workspace_dir = home_.str();
  // No sign-in takes place in this test: having a key and a secret in the configuration is enough
  // for "is_authenticated".
  c.api_key = "k";
  c.api_secret = "s";
  start(c);
  auto j = json::parse(raw_body("GET", "/api/status"));
  EXPECT_EQ(j["providers_available"]["antigravity"], true);
  EXPECT_EQ(j["providers_available"]["claude-code"], true);
  EXPECT_EQ(j["providers_available"]["codex"], true);
  EXPECT_EQ(j["has_any_ai_cli"], true);
  EXPECT_EQ(j["is_authenticated"], true);
  EXPECT_EQ(j["permissions"]["ok"], true);
  EXPECT_EQ(j["permissions"]["workspace_status"]["is_dir"], true);
}

// An array is valid JSON but not the object needed, so it gets the same answer as broken text. A
// key of spaces and a pair of quotes is empty once stripped, and a number is no key either; both
// count as not given. Email and password without a key get a message of their own.
TEST_F(Api, SignInFailuresInBothLanguages) {
  struct Case {
    const char* lang;
    std::string body;
    std::string error_prefix;
  };
  const std::vector<Case> cases = {
      {"en", "{not json", "Invalid JSON request."},
      {"tr", "{not json", "Geçersiz JSON isteği alındı."},
      {"en", "[1]", "Invalid JSON request."},
      {"en", R"({"email":"a@b.example","password":"pw"})",
       "Vontari RO Rirado only supports AI Assistant API Key & Secret."},
      {"tr", R"({"email":"a@b.example"})", "Vontari RO Rirado yalnızca AI Asistan API anahtarı"},
      {"en", R"({"api_key":"  \"\" ","api_secret":"x"})",
       "Please enter AI Assistant API Key and API Secret."},
      {"tr", R"({"api_key":5,"api_secret":"x"})",
       "Lütfen AI Asistan API Key ve API Secret bilgilerini girin."},
      {"en", R"({"api_key":"wrong","api_secret":"wrong","api_url":"URL"})",
       "API Key verification failed: "},
      {"tr", R"({"api_key":"wrong","api_secret":"wrong","api_url":"URL"})",
       "API Key doğrulanamadı: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body + " / " + c.lang);
    test::ScopedEnv l("VONTARI_LANG", c.lang);
    start(base_config());
    std::string body = c.body;
    // The fake service's address is known only at run time, so the rows write "URL" where it
    // belongs.
    if (auto p = body.find("URL"); p != std::string::npos) body.replace(p, 3, fake_.base_url());
    std::string reply = raw_body("POST", "/api/credentials", body);
    expect_sorted(reply);
    auto j = json::parse(reply);
    EXPECT_EQ(j["success"], false);
    // rfind with position 0 tests for a prefix. The rest stays open, since some messages go on
    // with the cause of the failure.
    EXPECT_EQ(j["error"].get<std::string>().rfind(c.error_prefix, 0), 0u) << j["error"];
    EXPECT_EQ(j.size(), 2u);
    EXPECT_FALSE(shared_config().token);
    server_->stop();
  }
  // Checked after the last row, so none of the failed sign-ins may have written the file.
  EXPECT_FALSE(std::filesystem::exists(home_.path() / ".vontari" / "credentials.json"));
}

TEST_F(Api, SignInWithAPastedKeyStoresItAndSyncsMcp) {
  start(base_config(), recording());
  // Values as people paste them: spaces around them, double or single quotes, slashes after the
  // URL. The checks below expect them stripped in the configuration, in the stored file and in
  // what the MCP sync receives.
  json body = {{"api_url", "  " + fake_.base_url() + "//  "},
               {"api_key", "  \"" + assistant_.api_key + "\" "},
               {"api_secret", "'" + assistant_.api_secret + "'"},
               {"password", "never-stored"}};
  std::string reply = raw_body("POST", "/api/credentials", body.dump());
  expect_sorted(reply);
  auto j = json::parse(reply);
  EXPECT_EQ(j["success"], true);
  EXPECT_EQ(j["message"], "API Key verified and saved.");
  EXPECT_EQ(j["user_id"], "asst-1");
  EXPECT_EQ(j["user_name"], "Helper Bot");
  EXPECT_EQ(j["mcp_synced"], json::array({"Claude Code", "Codex"}));

  AppConfig c = shared_config();
  EXPECT_EQ(c.api_key, assistant_.api_key);
  EXPECT_EQ(c.api_secret, assistant_.api_secret);
  EXPECT_EQ(c.api_url, fake_.base_url());
  EXPECT_TRUE(c.token);
  EXPECT_EQ(c.user_id, "asst-1");
  {
    std::lock_guard lock(calls_->m);
    // Comparing the whole list also shows that one sign-in syncs once, with the stripped key and
    // URL.
    EXPECT_EQ(calls_->mcp, std::vector<std::string>{assistant_.api_key + "@" + fake_.base_url()});
  }
  auto stored = AppConfig::load_stored_credentials();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->api_key, assistant_.api_key);
  EXPECT_EQ(stored->token, *c.token);
  // Reads the file as plain text rather than through the loader, which could pass over a member it
  // does not know.
  auto text = std::ifstream(AppConfig::credentials_path());
  std::string file((std::istreambuf_iterator<char>(text)), {});
  EXPECT_EQ(file.find("never-stored"), std::string::npos);

  // Signing out clears the account but keeps the nickname.
  runtime_.block_on([&]() -> Task<void> {
    // Sets the nickname directly in the shared configuration, since the sign-in above did not
    // supply one.
    auto cfg = co_await shared_->lock();
    cfg->user_nickname = "helper";
  }());
  auto out = json::parse(raw_body("POST", "/api/credentials/logout"));
  EXPECT_EQ(out,
            json({{"message", "Signed out and stored credentials cleared."}, {"success", true}}));
  c = shared_config();
  EXPECT_FALSE(c.api_key || c.api_secret || c.token || c.user_id || c.user_name || c.email);
  EXPECT_EQ(c.user_nickname, "helper");
  auto after = AppConfig::load_stored_credentials();
  // Signing out may leave no record at all or one without a key; either will do.
  EXPECT_TRUE(!after || !after->api_key);
}

// A body that is broken, empty or of the wrong type gets the same success as a good one, so the
// reply proves nothing. What was done shows in the configuration, the running flag and the
// recorded calls.
TEST_F(Api, ProviderAndToggleAlwaysAnswerTheFixedSuccess) {
  AppConfig c = base_config();
  c.api_key = "k";
  c.api_secret = "s";
  start(c, recording());
  for (const char* body : {"{}", "not json", R"({"provider":7})", R"({"running":"no"})"}) {
    EXPECT_EQ(raw_body("POST", "/api/provider", body), R"({"success":true})");
    EXPECT_EQ(raw_body("POST", "/api/bridge/toggle", body), R"({"success":true})");
  }
  // After four unusable bodies the engine and the running flag still have the values they started
  // with.
  EXPECT_EQ(shared_config().provider, "antigravity");
  EXPECT_TRUE(runtime_.block_on(server_->running_flag->get()));

  EXPECT_EQ(raw_body("POST", "/api/provider", R"({"provider":"codex"})"), R"({"success":true})");
  EXPECT_EQ(shared_config().provider, "codex");
  EXPECT_EQ(AppConfig::load_stored_credentials()->default_provider, "codex");
  {
    std::lock_guard lock(calls_->m);
    // One sync, from the change to "codex"; had an ignored body above caused one, there would be
    // more.
    EXPECT_EQ(calls_->mcp.size(), 1u);
  }
  EXPECT_EQ(raw_body("POST", "/api/bridge/toggle", R"({"running":false})"), R"({"success":true})");
  EXPECT_FALSE(runtime_.block_on(server_->running_flag->get()));
  // The toggle and the status route use the same flag, so the pause shows at once.
  EXPECT_FALSE(json::parse(raw_body("GET", "/api/status"))["is_running"]);
}

TEST_F(Api, Language) {
  start(base_config());
  // The rows run in order against one server, and override_after is the state left behind. A
  // refused row therefore expects the "tr" of the row before it, not an empty value.
  struct Case {
    std::string body;
    json reply;
    std::optional<std::string> override_after;
  };
  const json invalid = {{"error", "Invalid language request."}, {"success", false}};
  const std::vector<Case> cases = {
      {R"({"language":"EN"})",
       {{"language", "en"}, {"message", "Language set to English."}, {"success", true}},
       "en"},
      {R"({"language":"türkçe"})",
       {{"language", "tr"}, {"message", "Dil Türkçe olarak ayarlandı."}, {"success", true}},
       "tr"},
      {R"({"language":"xx"})", invalid, "tr"},
      {"nope", invalid, "tr"},
      // Back to the system language (the test environment says English).
      {R"({"language":"AUTO"})",
       {{"language", "en"}, {"message", "Language set to English."}, {"success", true}},
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    std::string reply = raw_body("POST", "/api/language", c.body);
    expect_sorted(reply);
    EXPECT_EQ(json::parse(reply), c.reply);
    EXPECT_EQ(shared_config().language, c.override_after);
  }
  // "AUTO" has to remove the choice from the stored file too, or the next load would bring it
  // back.
  EXPECT_EQ(AppConfig::load_stored_credentials()->language, std::nullopt);
}

// A stored choice wins over VONTARI_LANG, and without one the variable decides. AppConfig::load()
// reads the file and the environment anew, so the result does not rest on the running server's
// memory.
TEST_F(Api, LanguageChosenInTheDashboardOutlivesReloadsOverTheEnvironment) {
  test::ScopedEnv env_lang("VONTARI_LANG", "tr");
  start(base_config());
  EXPECT_EQ(json::parse(raw_body("POST", "/api/language", R"({"language":"en"})"))["language"],
            "en");
  // What the bridge does when credentials.json changes.
  EXPECT_EQ(AppConfig::load().resolved_language(), Lang::En);
  EXPECT_EQ(AppConfig::load_stored_credentials()->language, "en");
  // Back to the system's choice, which VONTARI_LANG makes.
  raw_body("POST", "/api/language", R"({"language":"auto"})");
  EXPECT_EQ(AppConfig::load().resolved_language(), Lang::Tr);
}

// Members missing from a request keep their values, but blank ones differ by field: a blank
// local_api_url goes back to the default address, a blank local_api_key keeps the old key, and an
// empty workspace_dir or allowed_user_ids clears the setting. The steps build on each other, so
// their order matters.
TEST_F(Api, Settings) {
  AppConfig c = base_config();
  c.local_api_key = "kept-key";
  start(c);
  auto folder = home_.path() / "work";
  std::filesystem::create_directories(folder);

  // The key is sent blank on purpose: "kept-key" must survive a save that does not retype it.
  auto ok = json::parse(raw_body("POST", "/api/settings",
                                 json{{"default_model", " gpt-x "},
                                      {"workspace_dir", folder.string()},
                                      {"local_api_url", "   "},
                                      {"local_api_key", "  "}}
                                     .dump()));
  EXPECT_EQ(ok, json({{"message", "Settings saved."}, {"success", true}}));
  AppConfig after = shared_config();
  EXPECT_EQ(after.model, "gpt-x");
  EXPECT_EQ(after.workspace_dir, folder.string());
  EXPECT_EQ(after.local_api_url, "http://127.0.0.1:11434/v1");
  EXPECT_EQ(after.local_api_key, "kept-key");
  auto stored = AppConfig::load_stored_credentials();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->default_model, "gpt-x");
  EXPECT_EQ(stored->workspace_dir, folder.string());

  auto missing = (home_.path() / "nowhere").string();
  auto bad =
      json::parse(raw_body("POST", "/api/settings", json{{"workspace_dir", missing}}.dump()));
  EXPECT_EQ(bad,
            json({{"error", "Workspace directory not found: " + missing}, {"success", false}}));
  // A refused folder leaves the one saved before in place.
  EXPECT_EQ(shared_config().workspace_dir, folder.string());

  // A file is not a folder either.
  std::ofstream(home_.path() / "file.txt") << "x";
  auto file =
      json::parse(raw_body("POST", "/api/settings",
                           json{{"workspace_dir", (home_.path() / "file.txt").string()}}.dump()));
  EXPECT_EQ(file["success"], false);

  // The allow-list comes as the field's text; an empty one lets everyone in again.
  ASSERT_EQ(json::parse(raw_body("POST", "/api/settings",
                                 R"({"allowed_user_ids":" u1, ,u2 "})"))["success"],
            true);
  // The text is split at commas, each part is trimmed and blank parts are dropped: " u1, ,u2 "
  // gives u1 and u2.
  EXPECT_EQ(shared_config().allowed_user_ids, (std::vector<std::string>{"u1", "u2"}));
  EXPECT_EQ(AppConfig::load_stored_credentials()->allowed_user_ids,
            (std::vector<std::string>{"u1", "u2"}));
  // The last request named no model, so the one saved earlier is still there.
  EXPECT_EQ(shared_config().model, "gpt-x");
  raw_body("POST", "/api/settings", R"({"allowed_user_ids":""})");
  EXPECT_TRUE(AppConfig::load_stored_credentials()->allowed_user_ids.empty());

  // While the environment sets the list, a change is refused (it would not outlive the next
  // reload); the same list, as the page sends it with every save, passes.
  raw_body("POST", "/api/settings", R"({"allowed_user_ids":"u9"})");
  {
    // Set only after "u9" was saved, so the running configuration already agrees with the variable
    // without a reload. Against that list "u1" is a change and "u9" is not.
    test::ScopedEnv allowed_env("VONTARI_ALLOWED_USERS", "u9");
    auto refused = json::parse(raw_body("POST", "/api/settings", R"({"allowed_user_ids":"u1"})"));
    EXPECT_EQ(refused["success"], false);
    EXPECT_NE(refused["error"].get<std::string>().find("VONTARI_ALLOWED_USERS"), std::string::npos);
    EXPECT_EQ(shared_config().allowed_user_ids, (std::vector<std::string>{"u9"}));
    EXPECT_EQ(
        json::parse(raw_body("POST", "/api/settings",
                             R"({"allowed_user_ids":"u9","default_model":"gpt-y"})"))["success"],
        true);
    // The unchanged list does not hold up the other fields sent with it.
    EXPECT_EQ(shared_config().model, "gpt-y");
    EXPECT_EQ(AppConfig::load_stored_credentials()->allowed_user_ids,
              (std::vector<std::string>{"u9"}));
  }
  // The variable is gone with the block above, so the list can be changed again.
  raw_body("POST", "/api/settings", R"({"allowed_user_ids":""})");
  EXPECT_TRUE(shared_config().allowed_user_ids.empty());

  // An empty workspace clears it.
  auto cleared = json::parse(raw_body("POST", "/api/settings", R"({"workspace_dir":""})"));
  EXPECT_EQ(cleared["success"], true);
  EXPECT_EQ(shared_config().workspace_dir, std::nullopt);

  {
    // Set while the server is already running: the language of a message is settled when the
    // request is answered, not at start.
    test::ScopedEnv l("VONTARI_LANG", "tr");
    EXPECT_EQ(json::parse(raw_body("POST", "/api/settings", "{")),
              json({{"error", "Geçersiz JSON isteği."}, {"success", false}}));
    EXPECT_EQ(
        json::parse(raw_body("POST", "/api/settings", json{{"workspace_dir", missing}}.dump())),
        json({{"error", "Belirtilen çalışma klasörü bulunamadı: " + missing}, {"success", false}}));
  }
}

// The rooms come sorted by room and then by engine, although room-b is saved first. Comparing
// parsed JSON ignores the order of members but not that of the array, so the sequence is checked
// as well. Each engine has its own form of command for picking a session up again.
TEST_F(Api, SessionsListTheCommandThatContinuesEachRoomsToolSession) {
  start(base_config());
  EXPECT_EQ(json::parse(raw_body("GET", "/api/sessions")), json({{"rooms", json::array()}}));

  providers::sync::save_provider_session("codex", "room-b", "thread-1");
  providers::sync::save_provider_session("claude-code", "room-a", "s-1");
  providers::sync::store_antigravity_cli_session("room-a", "conv-1");
  auto rooms = json::parse(raw_body("GET", "/api/sessions"))["rooms"];
  EXPECT_EQ(rooms, json::parse(R"([
    {"room":"room-a","engine":"antigravity","command":"agy --conversation conv-1"},
    {"room":"room-a","engine":"claude-code","command":"claude --resume s-1"},
    {"room":"room-b","engine":"codex","command":"codex resume thread-1"}])"));
}

TEST_F(Api, ComponentsNotInThisBuildFailClearly) {
  start(base_config());
  auto install = call("POST", "/api/providers/install", R"({"provider":"claude"})");
  auto result = json::parse(install.body);
  EXPECT_EQ(result["success"], false);
  EXPECT_EQ(result["installed"], false);
  // The request may use the short name "claude"; the reply gives the engine's full name, and the
  // binary apart from it.
  EXPECT_EQ(result["provider"], "claude-code");
  EXPECT_EQ(result["binary"], "claude");
  // The record keeps its own member order.
  EXPECT_EQ(install.body.rfind(R"({"success":false,"installed":false,"provider":)", 0), 0u);
  // A failed install must not switch the engine; the test with wired components shows that a
  // successful one does.
  EXPECT_EQ(shared_config().provider, "antigravity");

  auto check = json::parse(raw_body("GET", "/api/update/check"));
  EXPECT_EQ(check["update_available"], false);
  EXPECT_EQ(check["current_version"], "0.1.1");
  EXPECT_TRUE(check["error"].is_string());

  auto apply = json::parse(raw_body("POST", "/api/update/apply"));
  EXPECT_EQ(apply["success"], false);
  // Applying an update begins with a check of its own, so with no checker it fails at that step,
  // and the message says so.
  EXPECT_EQ(apply["error"].get<std::string>().rfind("Could not check for updates: ", 0), 0u);

  EXPECT_EQ(json::parse(raw_body("GET", "/api/service/status")), json({{"installed", false}}));
  for (const char* route : {"/api/service/install", "/api/service/uninstall"}) {
    SCOPED_TRACE(route);
    std::string body = raw_body("POST", route);
    expect_sorted(body);
    auto j = json::parse(body);
    EXPECT_EQ(j["success"], false);
    EXPECT_EQ(j["installed"], false);
    EXPECT_TRUE(j["error"].is_string());
  }
  auto restart = json::parse(raw_body("POST", "/api/service/restart"));
  EXPECT_EQ(restart["success"], false);
  EXPECT_EQ(restart["restarting"], false);
  EXPECT_EQ(restart["error"].get<std::string>().rfind("Failed to restart service: ", 0), 0u);
  auto reveal = json::parse(raw_body("POST", "/api/system/reveal-binary"));
  EXPECT_EQ(reveal["success"], false);
  EXPECT_EQ(json::parse(raw_body("POST", "/api/system/open-permissions")),
            json({{"message", "Opened System Settings > Privacy & Security > Full Disk Access."},
                  {"success", true}}));
}

TEST_F(Api, WiredComponentsAreCalledAndTheirOutcomeReported) {
  // Builds on the recording services, so the MCP syncs are counted along with the outcomes set
  // below.
  auto s = recording();
  s.install_ai_cli = [](std::string provider, Lang) -> Task<providers::CliInstallResult> {
    providers::CliInstallResult r;
    r.success = true;
    r.installed = true;
    // Turns the short name into the full one, as the handler takes the engine to switch to from
    // this record.
    r.provider = provider == "claude" ? "claude-code" : provider;
    co_return r;
  };
  // The result has two layers: a failed check is an error, and a successful one may still hold no
  // offer. This one offers 0.2.0 without a changelog, which the check route passes on as null.
  s.check_for_update = [](std::string) -> Task<Result<std::optional<UpdateOffer>>> {
    co_return std::optional<UpdateOffer>(UpdateOffer{"0.2.0", std::nullopt, "https://dl/x"});
  };
  s.update_in_place = [](std::string url) -> Task<Result<std::string>> {
    co_return std::string("0.2.0");
  };
  s.schedule_self_restart = [calls = calls_](std::uint16_t port) -> Task<Status> {
    std::lock_guard lock(calls->m);
    ++calls->restarts;
    calls->restart_ports.push_back(port);
    co_return Status{};
  };
  // Has the service count as installed, which the install route reports as "installed" next to its
  // own success.
  s.service_is_installed = []() -> Task<bool> { co_return true; };
  s.service_install = [](std::optional<std::string>, std::optional<std::string>) -> Task<Status> {
    co_return Status{};
  };
  AppConfig c = base_config();
  c.api_key = "k";
  c.api_secret = "s";
  start(c, s);

  auto installed =
      json::parse(raw_body("POST", "/api/providers/install", R"({"provider":"claude"})"));
  EXPECT_EQ(installed["installed"], true);
  // A successful install makes the new engine the chosen one; the check after it expects a single
  // MCP sync to go with that.
  EXPECT_EQ(shared_config().provider, "claude-code");
  {
    std::lock_guard lock(calls_->m);
    EXPECT_EQ(calls_->mcp.size(), 1u);
  }

  std::string check = raw_body("GET", "/api/update/check");
  expect_sorted(check);
  EXPECT_EQ(json::parse(check), json({{"changelog", nullptr},
                                      {"current_version", "0.1.1"},
                                      {"download_url", "https://dl/x"},
                                      {"latest_version", "0.2.0"},
                                      {"update_available", true}}));
  auto apply = json::parse(raw_body("POST", "/api/update/apply"));
  // The reply has to be sent by the server that is about to be replaced, so it only announces the
  // restart.
  EXPECT_EQ(apply, json({{"message",
                          "v0.2.0 downloaded and installed. Restarting RO Rirado "
                          "automatically..."},
                         {"restarting", true},
                         {"success", true},
                         {"version", "0.2.0"}}));
  {
    // The restarted dashboard comes back on this one's port.
    std::lock_guard lock(calls_->m);
    // Read as soon as the reply is in, so the restart must have been scheduled before the answer
    // went out. Comparing the whole list also rules out a second one.
    EXPECT_EQ(calls_->restart_ports, std::vector<std::uint16_t>{port_});
  }
  auto install = json::parse(raw_body("POST", "/api/service/install"));
  EXPECT_EQ(install["success"], true);
  EXPECT_EQ(install["installed"], true);
  EXPECT_EQ(install["message"].get<std::string>().rfind("Autostart service installed.", 0), 0u);
}

// The shell engine runs the command for real, so this covers the way from the request to a process
// and back without an AI tool.
TEST_F(Api, TestConsoleRunsOnePromptThroughTheNamedEngine) {
  start(base_config());
  auto shell = call("POST", "/api/test", R"({"provider":"shell","prompt":"echo console-ok"})");
  auto out = json::parse(shell.body);
  EXPECT_EQ(out["success"], true);
  EXPECT_NE(out["content"].get<std::string>().find("console-ok"), std::string::npos);
  // The engine's own record order.
  EXPECT_EQ(shell.body.rfind(R"({"success":true,"content":)", 0), 0u);

  // The defaults: "Merhaba" through Antigravity, which is not installed here.
  auto missing = json::parse(raw_body("POST", "/api/test", "{}"));
  EXPECT_EQ(missing["success"], false);
  // The reason for the failure stands in "content", where an answer would be, so it must not be
  // empty.
  EXPECT_FALSE(missing["content"].get<std::string>().empty());
}

TEST_F(Api, TestConsoleDefaultsReachTheEngine) {
  test::ScopedEnv path("PATH", test::fake_tools_dir() + ":/usr/bin:/bin");
  // Names the folder for the fake tools' run records; the tool is a child process, and its records
  // are read back from there.
  test::ScopedEnv log("FAKE_TOOL_LOG", (home_.path() / "tool-log").string());
  providers::clear_binary_cache();
  start(base_config());
  // An array has no members to read, so both the engine and the prompt fall back to their
  // defaults.
  auto out = json::parse(raw_body("POST", "/api/test", "[]"));
  EXPECT_EQ(out["success"], true) << out.dump();
  // "agy" is Antigravity's command, so finding its run shows which engine the default chose. The
  // wait allows for the record turning up a little late.
  auto run = test::wait_for_fake_tool_run(home_.path() / "tool-log", "agy", 5s);
  ASSERT_TRUE(run);
  bool saw_prompt = false;
  // The prompt may come as an argument or on standard input, and with other text around it, so
  // both places are searched for the word rather than compared whole.
  for (const auto& a : run->args) saw_prompt |= a.find("Merhaba") != std::string::npos;
  saw_prompt |= run->stdin_text.find("Merhaba") != std::string::npos;
  EXPECT_TRUE(saw_prompt);
}

}  // namespace
}  // namespace vrr::web
