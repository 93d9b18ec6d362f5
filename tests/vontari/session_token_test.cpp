/*
 * Checks that a change of session token reaches the listeners, the shared configuration and the
 * stored credentials together. A Heard hands out a listener that writes each piece of news down as
 * one text line, and the tests compare those lines with the tokens held elsewhere. Both client
 * tests call keep_config_token and take a watch before they touch the token, so the change under
 * test finds both in place. A renewal and a token taken from outside arrive as different kinds of
 * news.
 */
#include "client_fixture.hpp"

#include "vontari/session_token.hpp"

#include <mutex>
#include <vector>

namespace vrr::vontari {
namespace {

// What a watch heard, as "renewed <token>" or "replaced <token>".
struct Heard {
  // Held by shared pointer, so the listener's copies write to the same list as this Heard and stay
  // valid if one outlives it.
  std::shared_ptr<std::mutex> m = std::make_shared<std::mutex>();
  std::shared_ptr<std::vector<std::string>> lines = std::make_shared<std::vector<std::string>>();
  TokenListener listener() const {
    return [m = m, lines = lines](const TokenNews& news) {
      std::lock_guard lock(*m);
      lines->push_back((news.change == TokenChange::Renewed ? "renewed " : "replaced ") +
                       news.token);
    };
  }
  std::vector<std::string> get() const {
    std::lock_guard lock(*m);
    return *lines;
  }
};

TEST(TokenListeners, EachWatchHearsTheNewsUntilItEnds) {
  TokenListeners listeners;
  Heard a, b;
  TokenWatch wa = listeners.add(a.listener());
  // Optional, so that reset() can destroy the watch, and with it b's listening, in mid-test.
  std::optional<TokenWatch> wb = listeners.add(b.listener());
  listeners.tell({TokenChange::Renewed, "t1"});
  wb.reset();
  listeners.tell({TokenChange::Replaced, "t2"});
  // A watch moved away keeps listening; the one it replaced stops.
  TokenWatch moved = std::move(wa);
  listeners.tell({TokenChange::Renewed, "t3"});
  // Assigning an empty watch over a live one ends it, so "t4" reaches neither a nor b.
  moved = TokenWatch();
  listeners.tell({TokenChange::Renewed, "t4"});
  EXPECT_EQ(a.get(), (std::vector<std::string>{"renewed t1", "replaced t2", "renewed t3"}));
  EXPECT_EQ(b.get(), (std::vector<std::string>{"renewed t1"}));
}

class SessionTokenTest : public ClientTest {
 protected:
  AppConfig keyed_config() const {
    AppConfig c = config();
    c.api_key = assistant_.api_key;
    c.api_secret = assistant_.api_secret;
    return c;
  }
  std::shared_ptr<AsyncShared<AppConfig>> shared_ = std::make_shared<AsyncShared<AppConfig>>();
  std::optional<std::string> shared_token() { return runtime_.block_on(shared_->get()).token; }
};

TEST_F(SessionTokenTest, ARenewalIsSavedCopiedToTheConfigurationAndToldToEveryCopysWatchers) {
  const AppConfig c = keyed_config();
  VontariClient client(c);
  client.keep_config_token(shared_);
  Heard heard;
  // The watch is taken on a temporary copy that is gone after this statement, while the renewal
  // below goes through the original: copies share their listeners.
  TokenWatch watch = VontariClient(client).watch_token(heard.listener());

  auto token = run(client.refresh_token(c));
  ASSERT_TRUE(token.ok()) << token.error().full_text();
  EXPECT_EQ(heard.get(), std::vector<std::string>{"renewed " + *token});
  EXPECT_EQ(shared_token(), *token);
  auto stored = AppConfig::load_stored_credentials();
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->token, *token);

  // A failed renewal changes nothing.
  fake_.server().stop();
  EXPECT_FALSE(run(client.refresh_token(c)).ok());
  EXPECT_EQ(heard.get().size(), 1u);
  EXPECT_EQ(shared_token(), *token);
}

TEST_F(SessionTokenTest, AnotherTokenFromOutsideReplacesTheSessionsAndTheSameOneIsNoNews) {
  VontariClient client = signed_in_client();
  client.keep_config_token(shared_);
  Heard heard;
  TokenWatch watch = client.watch_token(heard.listener());

  const std::string own = *client.get_token();
  // Adopting the token already held tells nobody and does not write it to the shared
  // configuration, which still has none.
  runtime_.block_on(client.adopt_token(own));
  EXPECT_TRUE(heard.get().empty());
  EXPECT_FALSE(shared_token());

  // The configuration holds a token this session does not have (the dashboard signed in):
  // keeping it valid takes it up.
  AppConfig c = config();
  // A second token for the same account, present only in the configuration passed in.
  c.token = fake_.issue_token(assistant_.id);
  auto token = run(client.ensure_valid_token(c));
  ASSERT_TRUE(token.ok()) << token.error().full_text();
  EXPECT_EQ(client.get_token(), *c.token);
  EXPECT_EQ(shared_token(), *c.token);
  EXPECT_EQ(heard.get(), std::vector<std::string>{"replaced " + *c.token});
}

}  // namespace
}  // namespace vrr::vontari
