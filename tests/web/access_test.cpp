// Who may use the dashboard: the origin and host policies, the API token as a bearer only,
// and the token file (made once, owner-only, reused).

#include "web/access.hpp"
#include "fakes/test_env.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace vrr::web {
namespace {

TEST(Access, OriginPolicy) {
  struct Case {
    std::optional<std::string> origin;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {std::nullopt, true},
      {"http://127.0.0.1:3721", true},
      {"http://LOCALHOST:3721/", true},
      {"  http://localhost:3721/// ", true},
      {"http://127.0.0.1:3722", false},
      {"https://127.0.0.1:3721", false},
      {"http://127.0.0.1:3721.evil.example", false},
      {"http://evil.example", false},
      {"null", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.origin.value_or("<none>"));
    EXPECT_EQ(is_allowed_origin(c.origin, 3721), c.allowed);
  }
}

// In DNS rebinding a foreign name resolves to this machine, but the browser still sends that name
// as Host, so the name gives it away. Unlike the origin, a missing host is refused, and so is the
// right address without its port.
TEST(Access, HostPolicyStopsRebindingNames) {
  struct Case {
    std::optional<std::string> host;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1:3721", true},  {"LocalHost:3721", true},
      {"localhost:3722", false}, {"rebind.evil.example:3721", false},
      {"127.0.0.1", false},      {"[::1]:3721", false},
      {std::nullopt, false},     {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host.value_or("<none>"));
    EXPECT_EQ(is_allowed_host(c.host, 3721), c.allowed);
  }
}

// Keeps the headers as a list in the given order, so a case can hold the same name twice or in
// another spelling.
HttpRequest with(std::vector<std::pair<std::string, std::string>> headers) {
  HttpRequest r;
  r.headers = std::move(headers);
  return r;
}

// Two Host headers give no host even when they agree, so no reader has to choose between them; by
// the policy above, no host means refusal. The header's name is matched in any case.
TEST(Access, OneHostHeaderOnly) {
  struct Case {
    const char* name;
    HttpRequest request;
    std::optional<std::string> host;
  };
  const std::vector<Case> cases = {
      {"one", with({{"Host", "127.0.0.1:3721"}}), "127.0.0.1:3721"},
      {"one among others", with({{"Accept", "*/*"}, {"host", "localhost:3721"}}), "localhost:3721"},
      {"none", with({{"Accept", "*/*"}}), std::nullopt},
      {"two, the same", with({{"Host", "127.0.0.1:3721"}, {"Host", "127.0.0.1:3721"}}),
       std::nullopt},
      {"two, the last one ours", with({{"Host", "evil.example"}, {"HOST", "127.0.0.1:3721"}}),
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(single_host(c.request), c.host);
  }
}

TEST(Access, HelloProofNeedsTheTokenThePortAndTheNonce) {
  const std::string token(64, 'c');
  const std::string nonce = "0123456789abcdef0123";
  const std::string proof = hello_proof(token, 3721, nonce);
  // HMAC-SHA256(token, "hello:3721:" + nonce), as another implementation computes it.
  EXPECT_EQ(proof, "18b553f8b57f5c74a242191086001bfeeba5af764f57d469bb8de0edf8227789");
  // Changes one input at a time: the token, the port, then the nonce by a single added character.
  // Each must alter the proof.
  EXPECT_NE(proof, hello_proof(std::string(64, 'd'), 3721, nonce));
  EXPECT_NE(proof, hello_proof(token, 3722, nonce));
  EXPECT_NE(proof, hello_proof(token, 3721, nonce + "0"));

  // Lengths 16 and 128 pass, 15 and 129 do not. The texts with ':' and '%' are 18 and 19 long, so
  // it is the character that fails them.
  for (auto [text, ok] : std::vector<std::pair<std::string, bool>>{{nonce, true},
                                                                   {std::string(16, 'A'), true},
                                                                   {std::string(128, 'z'), true},
                                                                   {std::string(15, 'a'), false},
                                                                   {std::string(129, 'a'), false},
                                                                   {"0123456789abcdef:x", false},
                                                                   {"0123456789abcdef%20", false},
                                                                   {"", false}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(is_nonce_format(text), ok);
  }
}

// A browser attaches cookies by itself, even to requests another site's page sets off, whereas an
// Authorization header has to be set on purpose. So the right token in a cookie counts for
// nothing. The scheme's case and extra spaces are forgiven, but 63 of the token's 64 characters
// are not enough.
TEST(Access, TokenOnlyAsBearer) {
  const std::string token(64, 'c');
  struct Case {
    const char* name;
    HttpRequest request;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"bearer", with({{"Authorization", "Bearer " + token}}), true},
      {"bearer, other case", with({{"authorization", "bearer  " + token}}), true},
      {"cookie among others", with({{"Cookie", "a=b; vontari_dashboard=" + token + "; c=d"}}),
       false},
      {"second cookie header", with({{"Cookie", "a=b"}, {"Cookie", "vontari_dashboard=" + token}}),
       false},
      {"nothing", with({}), false},
      {"wrong token", with({{"Authorization", "Bearer " + std::string(64, 'd')}}), false},
      {"prefix of the token", with({{"Authorization", "Bearer " + token.substr(0, 63)}}), false},
      {"basic scheme", with({{"Authorization", "Basic " + token}}), false},
      {"other cookie name", with({{"Cookie", "vontari_dashboardx=" + token}}), false},
      {"empty cookie", with({{"Cookie", "vontari_dashboard="}}), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(request_has_token(c.request, token), c.ok);
  }
}

// The name must match whole, so "xtoken" is not "token", and a bare "b" without '=' does not
// disturb the search.
TEST(Access, QueryParameter) {
  EXPECT_EQ(query_param("token=abc", "token"), "abc");
  EXPECT_EQ(query_param("a=1&token=abc&b", "token"), "abc");
  EXPECT_EQ(query_param("xtoken=abc", "token"), std::nullopt);
  EXPECT_EQ(query_param("", "token"), std::nullopt);
}

TEST(Access, TokenFileIsMadeOnceOwnerOnlyAndReused) {
  test::TempDir home;
  // Points the home directory at a temporary one, where the token file is looked for below, so the
  // user's own file is left alone.
  test::ScopedEnv home_env("HOME", home.str());
  test::ScopedEnv profile_env("USERPROFILE", std::nullopt);

  auto first = load_or_create_dashboard_token();
  ASSERT_TRUE(first) << first.error().report();
  EXPECT_TRUE(is_token_format(*first));
  auto path = home.path() / ".vontari" / "dashboard_token";
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // st_mode also holds the file type; the mask leaves the permission bits, of which only the
  // owner's read and write may be set.
  EXPECT_EQ(st.st_mode & 0777, 0600);

  auto again = load_or_create_dashboard_token();
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);

  // A file that does not hold a well-formed token is replaced.
  std::ofstream(path) << "short\n";
  // The temporary stream closed at the end of its statement, so "short" is on disk before this
  // call reads the file.
  auto replaced = load_or_create_dashboard_token();
  ASSERT_TRUE(replaced);
  EXPECT_TRUE(is_token_format(*replaced));
  EXPECT_NE(*replaced, *first);
}

// Exactly 64 lowercase hexadecimal digits: 'F' fails by its case, 'g' by lying outside the digits,
// and 63 by length.
TEST(Access, TokenFormat) {
  EXPECT_TRUE(is_token_format(std::string(64, 'f')));
  EXPECT_FALSE(is_token_format(std::string(64, 'F')));
  EXPECT_FALSE(is_token_format(std::string(63, 'a')));
  EXPECT_FALSE(is_token_format(std::string(64, 'g')));
}

}  // namespace
}  // namespace vrr::web
