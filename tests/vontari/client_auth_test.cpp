// Sign-in, the assistant check, the session and token renewal against the fake service.

#include "client_fixture.hpp"
#include "util/files.hpp"
#include "vontari/client_jwt.hpp"

#include <nlohmann/json.hpp>

#include <thread>

namespace vrr::vontari {
namespace {

using test::HttpReply;
using test::TokenItemShape;
using Fields = std::vector<std::pair<std::string, std::string>>;

TEST_F(ClientTest, ApiKeySignInExchangesTheKeyThenChecksTheProfile) {
  VontariClient client(config());
  auto token = run(client.login_with_api_key(assistant_.api_key, assistant_.api_secret));
  ASSERT_TRUE(token.ok()) << token.error().full_text();

  auto log = fake_.server().requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].path, "/api/ApiKeys/TokenExchange");
  EXPECT_EQ(log[0].form(), (Fields{{"ApiKey", assistant_.api_key},
                                   {"ApiSecret", assistant_.api_secret},
                                   {"DeviceId", "dev-test-1"},
                                   {"DeviceName", "test-host"}}));
  EXPECT_FALSE(log[0].header("Authorization"));
  EXPECT_EQ(log[1].method, "GET");
  EXPECT_EQ(log[1].path, "/api/User/MyProfile");
  EXPECT_EQ(log[1].header("Authorization"), "Bearer " + *token);

  EXPECT_EQ(client.get_token(), *token);
  ClientSession s = client.session_snapshot();
  EXPECT_EQ(s.user_id, assistant_.id);
  EXPECT_EQ(s.user_name, assistant_.name);
  EXPECT_EQ(s.user_nickname, assistant_.nickname);
  EXPECT_TRUE(s.identity_loaded);
}

TEST_F(ClientTest, TokenExchangeAcceptsEveryItemShape) {
  for (TokenItemShape shape :
       {TokenItemShape::PlainString, TokenItemShape::UpperToken, TokenItemShape::LowerToken}) {
    fake_.set_token_item_shape(shape);
    VontariClient client(config());
    auto token = run(client.login_with_api_key(assistant_.api_key, assistant_.api_secret));
    ASSERT_TRUE(token.ok()) << token.error().full_text();
    EXPECT_EQ(*token, fake_.issued_tokens().back());
  }
}

TEST_F(ClientTest, OnlyAssistantAccountsMaySignIn) {
  test::FakeAccount person;
  person.id = "person-1";
  person.api_key = "person-key";
  person.api_secret = "person-secret";
  person.is_assistant = false;
  fake_.add_account(person);

  VontariClient client(config());
  auto token = run(client.login_with_api_key("person-key", "person-secret"));
  ASSERT_FALSE(token.ok());
  EXPECT_EQ(token.error().message(),
            "RO Rirado yalnızca AI Asistan hesapları ile kullanılabilir. Vontari > AI Asistanlar "
            "menüsünden bir asistan oluşturup API anahtarını girin.");
  EXPECT_FALSE(client.get_token());
}

TEST_F(ClientTest, FailedProfileFailsTheSignInButKeepsTheToken) {
  fake_.script("/api/User/MyProfile", HttpReply::text(503, "down"));
  VontariClient client(config());
  auto token = run(client.login_with_api_key(assistant_.api_key, assistant_.api_secret));
  ASSERT_FALSE(token.ok());
  EXPECT_EQ(token.error().message(),
            "Hesap profili doğrulanamadı; bağlantı güvenlik nedeniyle reddedildi.");
  ASSERT_NE(token.error().cause(), nullptr);
  EXPECT_EQ(token.error().cause()->message(), "MyProfile failed (503 Service Unavailable): down");
  EXPECT_EQ(client.get_token(), fake_.issued_tokens().back());
}

TEST_F(ClientTest, TokenExchangeFailureTexts) {
  struct Case {
    HttpReply reply;
    std::string error;
  };
  const std::vector<Case> cases = {
      {HttpReply::json(401, R"({"statusTexts":["Anahtar iptal edildi"]})"),
       "Anahtar iptal edildi (401 Unauthorized)"},
      {HttpReply::text(500, "oops"), "TokenExchange failed (500 Internal Server Error): oops"},
      {HttpReply::text(200, "<html>"), "Invalid TokenExchange response JSON"},
      {HttpReply::json(R"({"item":{"Token":7,"token":"t"}})"),
       "TokenExchange succeeded but no token returned in item"},
      {HttpReply::json(R"({"status":200})"),
       "TokenExchange succeeded but no token returned in item"},
      {HttpReply::dropped(), "API Key TokenExchange request failed"},
  };
  for (const Case& c : cases) {
    fake_.script("/api/ApiKeys/TokenExchange", c.reply, 1);
    VontariClient client(config());
    auto token = run(client.login_with_api_key(assistant_.api_key, assistant_.api_secret));
    ASSERT_FALSE(token.ok()) << c.error;
    EXPECT_EQ(token.error().message(), c.error);
  }
  // Wrong credentials get the service's own text.
  VontariClient client(config());
  auto wrong = run(client.login_with_api_key(assistant_.api_key, "nope"));
  EXPECT_EQ(wrong.error().message(), "Geçersiz API anahtarı veya gizli anahtar (401 Unauthorized)");
}

TEST_F(ClientTest, EmailSignIn) {
  test::FakeAccount person;
  person.id = "p1";
  person.name = "Pat";
  person.nickname = "pat";
  person.email = "pat@example.test";
  person.password = "pw&=";
  fake_.add_account(person);

  VontariClient client(config());
  auto token = run(client.login("pat@example.test", "pw&="));
  ASSERT_TRUE(token.ok()) << token.error().full_text();
  auto req = fake_.server().last_request();
  EXPECT_EQ(req->path, "/api/User/Token");
  EXPECT_EQ(req->form(),
            (Fields{{"Email", "pat@example.test"}, {"Password", "pw&="}, {"LanguageCode", "TR"}}));
  EXPECT_EQ(client.get_token(), *token);
  EXPECT_EQ(client.identity_snapshot().user_name, "Pat");

  auto wrong = run(client.login("pat@example.test", "bad"));
  EXPECT_EQ(wrong.error().message(),
            R"(Login failed: {"status":401,"statusTexts":["E-posta veya şifre hatalı"]})");

  fake_.script("/api/User/Token", HttpReply::json(R"({"item":{"token":5}})"), 1);
  EXPECT_EQ(run(client.login("a", "b")).error().message(), "Invalid login response JSON");
  fake_.script("/api/User/Token", HttpReply::json(R"({"status":200,"item":null})"), 1);
  EXPECT_EQ(run(client.login("a", "b")).error().message(),
            "Login succeeded but no user session returned");
  fake_.script("/api/User/Token", HttpReply::dropped(), 1);
  EXPECT_EQ(run(client.login("a", "b")).error().message(), "Login request failed");
}

TEST_F(ClientTest, SetTokenReadsTheUserIdClaimOnce) {
  VontariClient client(config());
  client.set_token(test::FakeVontariService::make_jwt({{"sub", 42}, {"userId", "u9"}}));
  EXPECT_FALSE(client.user_id());  // `sub` decides, and it is not a string
  client.set_token(test::FakeVontariService::make_jwt({{"userId", "u9"}}));
  EXPECT_EQ(client.user_id(), "u9");
  client.set_token(test::FakeVontariService::make_jwt({{"nameid", "other"}}));
  EXPECT_EQ(client.user_id(), "u9");  // a known id is never replaced

  AppConfig c = config();
  c.user_id = "cfg";
  c.user_name = "n";
  c.user_nickname = "k";
  c.token = fake_.issue_token(assistant_.id);
  VontariClient from_config(c);
  EXPECT_EQ(from_config.user_id(), "cfg");
  EXPECT_EQ(from_config.get_token(), c.token);
  EXPECT_FALSE(from_config.session_snapshot().identity_loaded);  // a token was set after
  from_config.clear_session();
  EXPECT_FALSE(from_config.get_token());
  EXPECT_FALSE(from_config.user_id());
}

TEST_F(ClientTest, ClonesShareOneSession) {
  VontariClient a(config());
  VontariClient b = a;
  a.set_token("t1.e30");
  EXPECT_EQ(b.get_token(), "t1.e30");
  b.clear_session();
  EXPECT_FALSE(a.get_token());
}

TEST_F(ClientTest, ControlCharactersInTheTokenAreRefusedBeforeAnyRequest) {
  VontariClient client(config());
  client.set_token("abc\ndef");
  EXPECT_EQ(client.auth_headers().error().message(), "Invalid auth header format");
  auto task = run(client.get_task("t1"));
  EXPECT_EQ(task.error().message(), "Invalid auth header format");
  auto profile = run(client.get_my_profile());
  EXPECT_EQ(profile.error().message(), "Invalid auth header format");
  client.set_token(std::string("abc\x7f"));
  EXPECT_FALSE(client.auth_headers().ok());
  EXPECT_EQ(fake_.server().request_count(), 0u);

  client.set_token("abc\tdef");  // a tab is allowed in a header value
  auto headers = client.auth_headers();
  ASSERT_TRUE(headers.ok());
  EXPECT_EQ(*headers, (http::Headers{{"Authorization", "Bearer abc\tdef"}}));
  client.clear_session();
  EXPECT_TRUE(client.auth_headers()->empty());
}

TEST_F(ClientTest, CredentialsNeverGoOverPlainHttpToAnotherHost) {
  AppConfig c = config();
  c.api_url = "http://api.example.invalid";
  VontariClient client(c);
  auto token = run(client.login_with_api_key("k", "s"));
  ASSERT_FALSE(token.ok());
  EXPECT_EQ(token.error().message(), "API Key TokenExchange request failed");
  EXPECT_NE(token.error().full_text().find("unencrypted"), std::string::npos);
}

// ---- keeping the token valid ----

TEST_F(ClientTest, ValidTokenIsUsedAsItIsAndTheProfileLoadedOnce) {
  AppConfig c = config();
  c.token = "  " + fake_.issue_token(assistant_.id) + " ";
  VontariClient client(c);
  auto token = run(client.ensure_valid_token(c));
  ASSERT_TRUE(token.ok());
  EXPECT_EQ(*token, trim_copy(*c.token));
  EXPECT_EQ(client.get_token(), *token);
  EXPECT_TRUE(run(client.ensure_valid_token(c)).ok());
  EXPECT_EQ(fake_.server().requests_to("/api/User/MyProfile").size(), 1u);
  EXPECT_TRUE(fake_.server().requests_to("/api/ApiKeys/TokenExchange").empty());
}

TEST_F(ClientTest, TokenWithoutExpiryIsNeverRefreshed) {
  AppConfig c = config();
  c.token = test::FakeVontariService::make_jwt({{"nameid", assistant_.id}});
  c.api_key = assistant_.api_key;
  c.api_secret = assistant_.api_secret;
  VontariClient client(c);
  auto token = run(client.ensure_valid_token(c));
  ASSERT_TRUE(token.ok());
  EXPECT_EQ(*token, *c.token);
  EXPECT_TRUE(fake_.server().requests_to("/api/ApiKeys/TokenExchange").empty());
}

TEST_F(ClientTest, ExpiringTokenIsRenewedWithTheApiKeyAndSaved) {
  AppConfig c = config();
  c.token = fake_.issue_token(assistant_.id, std::chrono::seconds(120));  // inside the margin
  c.api_key = assistant_.api_key;
  c.api_secret = assistant_.api_secret;
  c.email = "keep@example.test";
  VontariClient client(c);
  auto token = run(client.ensure_valid_token(c));
  ASSERT_TRUE(token.ok()) << token.error().full_text();
  EXPECT_NE(*token, *c.token);
  EXPECT_EQ(client.get_token(), *token);
  EXPECT_FALSE(is_jwt_expiring_soon(*token, kTokenRenewMarginSeconds));

  auto stored = AppConfig::load_stored_credentials();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->token, *token);
  EXPECT_EQ(stored->api_key, assistant_.api_key);
  EXPECT_EQ(stored->email, "keep@example.test");
  EXPECT_EQ(stored->user_id, assistant_.id);
  EXPECT_EQ(stored->user_name, assistant_.name);
  EXPECT_EQ(stored->api_base_url, c.api_url);
}

TEST_F(ClientTest, NoTokenAndNoApiKeyMeansSignedOut) {
  AppConfig c = config();
  c.email = "pat@example.test";
  c.password = "pw";
  VontariClient client(c);
  client.set_token("stale.e30");
  auto token = run(client.ensure_valid_token(c));
  ASSERT_FALSE(token.ok());
  EXPECT_EQ(token.error().message(), "Oturum kapatılmış veya kayıtlı kimlik bilgisi bulunamadı.");
  EXPECT_FALSE(client.get_token());
  EXPECT_EQ(fake_.server().request_count(), 0u);

  c.email.reset();
  auto refreshed = run(client.refresh_token(c));
  EXPECT_EQ(refreshed.error().message(),
            "Token yenilemek için geçerli API Key/Secret veya E-posta/Şifre bulunamadı.");
}

TEST_F(ClientTest, ExpiredTokenFallsBackToEmailSignIn) {
  test::FakeAccount person;
  person.id = "p1";
  person.email = "pat@example.test";
  person.password = "pw";
  fake_.add_account(person);
  AppConfig c = config();
  c.token = "not-a-jwt";  // counts as expiring
  c.email = "pat@example.test";
  c.password = "pw";
  c.api_key = "   ";  // blank keys are not used
  c.api_secret = "s";
  VontariClient client(c);
  auto token = run(client.ensure_valid_token(c));
  ASSERT_TRUE(token.ok()) << token.error().full_text();
  EXPECT_EQ(fake_.server().requests_to("/api/User/Token").size(), 1u);
  EXPECT_EQ(AppConfig::load_stored_credentials()->token, *token);
}

TEST_F(ClientTest, ConcurrentRefreshesRunOneAfterAnother) {
  const auto delay = std::chrono::milliseconds(300);
  fake_.delay("/api/ApiKeys/TokenExchange", delay);
  AppConfig c = config();
  c.api_key = assistant_.api_key;
  c.api_secret = assistant_.api_secret;
  VontariClient client(c);
  VontariClient clone = client;

  std::optional<Result<std::string>> first, second;
  std::thread t1([&] { first = run(client.ensure_valid_token(c)); });
  std::thread t2([&] { second = run(clone.refresh_token(c)); });
  t1.join();
  t2.join();
  ASSERT_TRUE(first->ok()) << first->error().full_text();
  ASSERT_TRUE(second->ok()) << second->error().full_text();

  auto arrivals = fake_.arrivals("/api/ApiKeys/TokenExchange");
  ASSERT_EQ(arrivals.size(), 2u);
  // The second exchange starts only after the first one's answer came back.
  EXPECT_GE(arrivals[1] - arrivals[0], delay);
}

}  // namespace
}  // namespace vrr::vontari
