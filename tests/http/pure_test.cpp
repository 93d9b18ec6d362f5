// The client's decisions that need no network: encodings, URLs, redirects, proxy choice,
// status texts and body decoding.

#include "http/client.hpp"
#include "http/proxy.hpp"
#include "http/redirect.hpp"
#include "http/url.hpp"

#include <gtest/gtest.h>

#include <map>

namespace vrr::http {
namespace {

TEST(Encoding, PercentAndFormEncoding) {
  EXPECT_EQ(percent_encode("a b/ç~-._"), "a%20b%2F%C3%A7~-._");
  EXPECT_EQ(form_encode({{"Email", "a+b@x.com"}, {"Password", "p&s=w d"}, {"LanguageCode", "TR"}}),
            "Email=a%2Bb%40x.com&Password=p%26s%3Dw+d&LanguageCode=TR");
  EXPECT_EQ(form_encode({}), "");
  EXPECT_EQ(form_encode({{"MentionUserIds[0]", "ü"}}), "MentionUserIds%5B0%5D=%C3%BC");
}

TEST(Encoding, MultipartBodyEscapesQuotesAndLineBreaksInNames) {
  Request r;
  r.multipart(
      {{"File", "bytes\r\n--not-a-boundary", "a\"b\nc.txt", "text/plain"}, {"k", "v", {}, {}}});
  auto type = r.headers.back().second;
  ASSERT_EQ(type.rfind("multipart/form-data; boundary=", 0), 0u);
  std::string boundary = type.substr(type.find('=') + 1);
  EXPECT_NE(r.body.find("name=\"File\"; filename=\"a%22b%0Ac.txt\"\r\nContent-Type: text/plain\r\n"
                        "\r\nbytes\r\n--not-a-boundary\r\n--" +
                        boundary + "\r\n"),
            std::string::npos);
  EXPECT_TRUE(r.body.ends_with("\r\nv\r\n--" + boundary + "--\r\n"));
  // Setting a body type replaces the previous one instead of adding a second.
  r.json("{}");
  int content_types = 0;
  for (const auto& h : r.headers) content_types += h.first == "Content-Type";
  EXPECT_EQ(content_types, 1);
}

TEST(StatusText, StandardPhraseFirstThenTheSentOne) {
  struct Case {
    unsigned status;
    std::string sent;
    std::string text;
  };
  for (const auto& c : std::vector<Case>{{404, "", "404 Not Found"},
                                         {404, "Nope", "404 Not Found"},
                                         {401, "Unauthorized", "401 Unauthorized"},
                                         {500, "", "500 Internal Server Error"},
                                         {499, "Client Closed", "499 Client Closed"},
                                         {599, "", "599"},
                                         {418, "", "418 I'm a teapot"}}) {
    Response r;
    r.status = c.status;
    r.reason = c.sent;
    EXPECT_EQ(r.status_text(), c.text) << c.status;
  }
}

TEST(BodyText, DecodesTheNamedCharset) {
  Response r;
  r.body = "caf\xe9 \x80";
  r.headers = {{"content-type", "text/plain; charset=ISO-8859-1"}};
  EXPECT_EQ(body_text(r), "café \xc2\x80");
  r.headers = {{"Content-Type", "text/plain; charset=\"windows-1252\""}};
  EXPECT_EQ(body_text(r), "café €");
  r.headers = {{"Content-Type", "application/json"}};
  EXPECT_EQ(body_text(r), "caf\xef\xbf\xbd \xef\xbf\xbd");  // invalid UTF-8 replaced
}

TEST(Url, ParsesWhatARequestNeeds) {
  auto u = parse_url("HTTPS://Example.COM/a%20b?x=1#frag");
  ASSERT_TRUE(u) << u.error().full_text();
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->host, "example.com");
  EXPECT_EQ(u->port, 443);
  EXPECT_EQ(u->target, "/a%20b?x=1");
  EXPECT_EQ(u->host_header(), "example.com");

  u = parse_url("http://[::1]:8080");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->host, "::1");
  EXPECT_EQ(u->target, "/");
  EXPECT_EQ(u->host_header(), "[::1]:8080");
  EXPECT_EQ(u->authority(), "[::1]:8080");

  for (const char* bad : {"ftp://x/", "http:///path", "not a url", "127.0.0.1:11434/v1", ""}) {
    auto r = parse_url(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().kind(), ErrorKind::InvalidData) << bad;
  }
}

TEST(Redirect, MethodsAndCredentialsAsABrowserDoes) {
  auto from = *parse_url("http://a.test:8080/api/x?q=1");
  Request post;
  post.method = "POST";
  post.url = from.text();
  post.form({{"a", "1"}}).header("X-Other", "kept");

  struct Case {
    unsigned status;
    std::string location;
    std::string method;
    std::string url;
    bool body_kept;
  };
  for (const auto& c : std::vector<Case>{
           {301, "/y", "GET", "http://a.test:8080/y", false},
           {302, "y", "GET", "http://a.test:8080/api/y", false},
           {303, "http://a.test:8080/z", "GET", "http://a.test:8080/z", false},
           {307, "/y", "POST", "http://a.test:8080/y", true},
           {308, "https://a.test:8080/y", "POST", "https://a.test:8080/y", true},
           {307, "http://b.test:8080/y", "POST", "http://b.test:8080/y", true},
           {302, "//a.test:9090/y", "GET", "http://a.test:9090/y", false},
       }) {
    auto next = redirect_request(post, from, c.status, c.location);
    ASSERT_TRUE(next) << c.status << " " << c.location;
    EXPECT_EQ(next->method, c.method) << c.status;
    EXPECT_EQ(next->url, c.url) << c.status;
    EXPECT_EQ(!next->body.empty(), c.body_kept) << c.status;
    bool has_type = false, has_other = false;
    for (const auto& [k, v] : next->headers) {
      has_type |= k == "Content-Type";
      has_other |= k == "X-Other";
    }
    EXPECT_EQ(has_type, c.body_kept) << c.status;
    EXPECT_TRUE(has_other);
  }
  Request get = Request::get(from.text());
  EXPECT_EQ(redirect_request(get, from, 301, "/b")->method, "GET");
  Request head;
  head.method = "HEAD";
  EXPECT_EQ(redirect_request(head, from, 303, "/b")->method, "HEAD");
  EXPECT_FALSE(redirect_request(get, from, 302, std::nullopt));
  EXPECT_FALSE(redirect_request(get, from, 302, "  "));
  EXPECT_FALSE(redirect_request(get, from, 300, "/b"));
  EXPECT_FALSE(redirect_request(get, from, 302, "ftp://x/"));
}

TEST(Redirect, SecretsStayWithTheirOriginAndOnTls) {
  const auto https = *parse_url("https://api.test/api/x");
  Request bearer = Request::get(https.text()).bearer("token");
  Request sign_in;
  sign_in.method = "POST";
  sign_in.url = "https://api.test/api/ApiKeys/TokenExchange";
  sign_in.form({{"ApiKey", "k"}, {"ApiSecret", "s"}});
  sign_in.carries_credentials = true;
  Request plain = Request::get(https.text());

  struct Case {
    const Request* request;
    unsigned status;
    std::string location;
    bool followed;
  } cases[] = {
      // The same origin keeps working, credentials and all.
      {&bearer, 302, "/api/y", true},
      {&sign_in, 307, "/api/v2/TokenExchange", true},
      {&plain, 307, "https://cdn.test/x", true},
      // Another origin: not for a request with credentials, whatever the status.
      {&sign_in, 307, "https://evil.test/steal", false},
      {&sign_in, 308, "https://api.test:8443/x", false},
      {&sign_in, 302, "https://evil.test/steal", false},
      {&bearer, 301, "https://evil.test/x", false},
      {&bearer, 307, "//other.test/x", false},
      // Never from https down to http.
      {&plain, 302, "http://api.test/x", false},
      {&bearer, 307, "http://api.test/api/x", false},
      {&sign_in, 307, "http://api.test/api/x", false},
  };
  for (const auto& c : cases) {
    auto next = redirect_request(*c.request, https, c.status, c.location);
    EXPECT_EQ(next.has_value(), c.followed) << c.status << " " << c.location;
    if (next) {
      EXPECT_EQ(next->body, c.request->body) << c.location;
    }
  }
  // A plain request that leaves the origin loses cookies it may have had.
  Request cookie_free = Request::get("http://a.test/x");
  auto moved = redirect_request(cookie_free, *parse_url("http://a.test/x"), 302, "http://b.test/");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->url, "http://b.test/");
}

TEST(Proxy, ChosenFromTheEnvironment) {
  std::map<std::string, std::string> env;
  EnvLookup lookup = [&](std::string_view name) -> std::optional<std::string> {
    auto it = env.find(std::string(name));
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  auto remote_https = *parse_url("https://api.example.com/x");
  auto remote_http = *parse_url("http://api.example.com/x");

  EXPECT_FALSE(*proxy_for(remote_https, lookup));

  env["https_proxy"] = "http://user:p%40ss@proxy.corp:3128";
  auto p = proxy_for(remote_https, lookup);
  ASSERT_TRUE(p && *p);
  EXPECT_EQ((*p)->host, "proxy.corp");
  EXPECT_EQ((*p)->port, 3128);
  EXPECT_EQ((*p)->authorization, "Basic dXNlcjpwQHNz");  // user:p@ss
  EXPECT_FALSE(*proxy_for(remote_http, lookup)) << "https_proxy is for https only";

  env["HTTP_PROXY"] = "proxy.corp:8080";  // no scheme: http
  p = proxy_for(remote_http, lookup);
  ASSERT_TRUE(p && *p);
  EXPECT_EQ((*p)->port, 8080);
  EXPECT_FALSE((*p)->authorization);

  // Loopback never goes through the proxy.
  for (const char* local : {"http://127.0.0.1:11434/v1", "https://localhost/", "http://[::1]/"}) {
    EXPECT_FALSE(*proxy_for(*parse_url(local), lookup)) << local;
  }

  env["NO_PROXY"] = "internal.corp, .example.com";
  EXPECT_FALSE(*proxy_for(remote_https, lookup));
  EXPECT_TRUE(*proxy_for(*parse_url("https://example.org/"), lookup));

  env["HTTPS_PROXY"] = "socks5://proxy.corp:1080";
  env.erase("NO_PROXY");
  auto bad = proxy_for(remote_https, lookup);
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message().find("socks5"), std::string::npos);

  // A setting that cannot be read is named without its password.
  for (const char* setting : {"http://user:se cret@proxy.corp:1", "http://user:se^cret@proxy:x",
                              "user:se cret@proxy.corp"}) {
    env["HTTPS_PROXY"] = setting;
    auto unreadable = proxy_for(remote_https, lookup);
    ASSERT_FALSE(unreadable) << setting;
    const std::string text = unreadable.error().full_text();
    EXPECT_EQ(text.find("cret"), std::string::npos) << text;
    EXPECT_NE(text.find("***@proxy"), std::string::npos) << text;
  }
}

TEST(Proxy, NoProxyEntries) {
  struct Case {
    const char* list;
    const char* host;
    std::uint16_t port;
    bool match;
  };
  for (const auto& c : std::vector<Case>{
           {"*", "anything.test", 80, true},
           {"example.com", "example.com", 443, true},
           {"example.com", "api.example.com", 443, true},
           {"example.com", "badexample.com", 443, false},
           {".example.com", "example.com", 443, true},
           {"*.example.com", "a.b.example.com", 443, true},
           {"EXAMPLE.com", "example.com", 443, true},
           {"example.com:8443", "example.com", 443, false},
           {"example.com:8443", "example.com", 8443, true},
           {"10.0.0.0/8", "10.20.30.40", 80, true},
           {"10.0.0.0/8", "11.0.0.1", 80, false},
           {"10.0.0.0/8", "ten.example", 80, false},
           {"192.168.1.5", "192.168.1.5", 80, true},
           {"fd00::/8", "fd12::1", 80, true},
           {"[fd12::1]:80", "fd12::1", 80, true},
           {"a.test,,b.test  c.test", "c.test", 80, true},
           {"", "example.com", 80, false},
       }) {
    EXPECT_EQ(no_proxy_matches(c.list, c.host, c.port), c.match) << c.list << " / " << c.host;
  }
}

}  // namespace
}  // namespace vrr::http
