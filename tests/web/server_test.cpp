// The server on the wire: fixed framings byte for byte, the dispatch order, and odd or hostile
// requests (slow, split, oversized, refused origins and hosts, missing tokens).

#include "fakes/eventually.hpp"
#include "server_fixture.hpp"
#include "web/access.hpp"
#include "web/assets.hpp"
#include "web/page_policy.hpp"
#include "web/request_reader.hpp"

namespace vrr::web {
namespace {

using probe::parse_reply;
using probe::Probe;
using probe::send_request;

constexpr std::string_view kNotFound =
    "HTTP/1.1 404 NOT FOUND\r\nContent-Length: 9\r\nConnection: close\r\n\r\nNot Found";
// The JSON text is 42 bytes long; the number has to change with the wording.
constexpr std::string_view kForbidden =
    "HTTP/1.1 403 Forbidden\r\nContent-Type: application/json\r\nContent-Length: 42\r\n"
    "Connection: close\r\n\r\n{\"error\":\"Forbidden cross-origin request\"}";

// The server is already running when a test body begins. A test that needs other options stops it
// and calls start() again.
class Server : public ServerTest {
 protected:
  void SetUp() override { start(); }
  // Built on each call from the current port_, so it stays right after a restart. Without a
  // matching Host line the server answers 403, so nearly every request here carries it.
  std::string host() const { return "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n"; }
  std::string bearer() const { return "Authorization: Bearer " + token_ + "\r\n"; }
};

TEST_F(Server, AssetsAreServedByteForByteWithoutAToken) {
  std::string page(as_text(asset_bytes("index.html")));
  ASSERT_FALSE(page.empty());
  for (const char* target : {"/", "/index.html", "/?lang=tr"}) {
    SCOPED_TRACE(target);
    std::string raw =
        send_request(port_, "GET " + std::string(target) + " HTTP/1.1\r\n" + host() + "\r\n");
    EXPECT_EQ(raw,
              "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
              "Content-Security-Policy: " +
                  page_security_policy(page) + "\r\nContent-Length: " +
                  std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
  }
  struct Image {
    const char* path;
    const char* file;
    const char* type;
  };
  for (auto [path, file, type] : {Image{"/logo.png", "logo.png", "image/png"},
                                  Image{"/favicon.ico", "favicon.ico", "image/x-icon"}}) {
    SCOPED_TRACE(path);
    std::string bytes(as_text(asset_bytes(file)));
    std::string raw =
        send_request(port_, "GET " + std::string(path) + " HTTP/1.1\r\n" + host() + "\r\n");
    EXPECT_EQ(raw, "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(type) +
                       "\r\nCache-Control: public, max-age=86400\r\nContent-Length: " +
                       std::to_string(bytes.size()) + "\r\nConnection: close\r\n\r\n" + bytes);
  }
  // The images are what their names say.
  EXPECT_EQ(as_text(asset_bytes("logo.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(as_text(asset_bytes("favicon.ico")).size(), 5430u);
}

TEST_F(Server, ThePageTakesItsStyleAndScriptFromItsOwnFilesOnly) {
  struct File {
    const char* path;
    const char* file;
    const char* type;
  };
  for (auto [path, file, type] : {File{"/app.css", "app.css", "text/css; charset=utf-8"},
                                  File{"/app.js", "app.js", "text/javascript; charset=utf-8"}}) {
    SCOPED_TRACE(path);
    std::string bytes(as_text(asset_bytes(file)));
    ASSERT_FALSE(bytes.empty());
    std::string raw =
        send_request(port_, "GET " + std::string(path) + " HTTP/1.1\r\n" + host() + "\r\n");
    // Revalidated on every load: after an update the page never runs the previous script.
    EXPECT_EQ(raw, "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(type) +
                       "\r\nCache-Control: no-cache\r\nContent-Length: " +
                       std::to_string(bytes.size()) + "\r\nConnection: close\r\n\r\n" + bytes);
  }
  auto page = parse_reply(send_request(port_, "GET / HTTP/1.1\r\n" + host() + "\r\n"));
  auto policy = page.header("Content-Security-Policy");
  ASSERT_TRUE(policy);
  // The page has no inline script or style: its own origin is all the policy allows.
  EXPECT_NE(policy->find("script-src 'self';"), std::string::npos) << *policy;
  EXPECT_NE(policy->find("style-src 'self';"), std::string::npos) << *policy;
  EXPECT_EQ(policy->find("unsafe"), std::string::npos) << *policy;
}

TEST_F(Server, DispatchTable) {
  const std::string o_ok = "Origin: http://LOCALHOST:" + std::to_string(port_) + "/\r\n";
  const std::string o_bad = "Origin: http://127.0.0.1:" + std::to_string(port_ + 1) + "\r\n";
  struct Case {
    const char* name;
    std::string request;
    std::string status_line;
  };
  const std::vector<Case> cases = {
      {"HEAD of the page", "HEAD / HTTP/1.1\r\n" + host() + "\r\n", "HTTP/1.1 404 NOT FOUND"},
      {"PUT of an API route", "PUT /api/status HTTP/1.1\r\n" + host() + bearer() + "\r\n",
       "HTTP/1.1 404 NOT FOUND"},
      {"unknown path", "GET /etc/passwd HTTP/1.1\r\n" + host() + "\r\n", "HTTP/1.1 404 NOT FOUND"},
      {"path compared exactly", "GET /API/STATUS HTTP/1.1\r\n" + host() + bearer() + "\r\n",
       "HTTP/1.1 404 NOT FOUND"},
      {"lower-case method", "get / HTTP/1.1\r\n" + host() + "\r\n", "HTTP/1.1 404 NOT FOUND"},
      {"allowed origin", "GET / HTTP/1.1\r\n" + host() + o_ok + "\r\n", "HTTP/1.1 200 OK"},
      {"refused origin", "GET / HTTP/1.1\r\n" + host() + o_bad + "\r\n", "HTTP/1.1 403 Forbidden"},
      {"refused origin before OPTIONS", "OPTIONS /x HTTP/1.1\r\n" + host() + o_bad + "\r\n",
       "HTTP/1.1 403 Forbidden"},
      {"rebinding host",
       "GET / HTTP/1.1\r\nHost: evil.example:" + std::to_string(port_) + "\r\n\r\n",
       "HTTP/1.1 403 Forbidden"},
      {"no host", "GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"two hosts, ours last",
       "GET /api/status HTTP/1.1\r\nHost: evil.example\r\n" + host() + bearer() + "\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"two hosts, both ours", "GET / HTTP/1.1\r\n" + host() + host() + "\r\n",
       "HTTP/1.1 400 Bad Request"},
      {"no host before OPTIONS", "OPTIONS / HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"API without token", "GET /api/status HTTP/1.1\r\n" + host() + "\r\n",
       "HTTP/1.1 401 Unauthorized"},
      {"API with a wrong token",
       "GET /api/credentials HTTP/1.1\r\n" + host() + "Authorization: Bearer " +
           std::string(64, 'b') + "\r\n\r\n",
       "HTTP/1.1 401 Unauthorized"},
      {"event stream without token", "GET /api/events HTTP/1.1\r\n" + host() + "\r\n",
       "HTTP/1.1 401 Unauthorized"},
      {"API with the token as a cookie",
       "GET /api/credentials?x=1 HTTP/1.1\r\n" + host() + "Cookie: vontari_dashboard=" + token_ +
           "\r\n\r\n",
       "HTTP/1.1 401 Unauthorized"},
      {"hello without the token",
       "GET /api/hello?nonce=0123456789abcdef HTTP/1.1\r\n" + host() + "\r\n", "HTTP/1.1 200 OK"},
      {"test console body not JSON",
       "POST /api/test HTTP/1.1\r\n" + host() + bearer() + "Content-Length: 3\r\n\r\n{x:",
       "HTTP/1.1 404 NOT FOUND"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_reply(send_request(port_, c.request)).status_line, c.status_line);
  }
  EXPECT_EQ(send_request(port_, "HEAD / HTTP/1.1\r\n" + host() + "\r\n"), kNotFound);
  EXPECT_EQ(send_request(port_, "GET / HTTP/1.1\r\n" + host() + o_bad + "\r\n"), kForbidden);
  EXPECT_EQ(send_request(port_, "GET / HTTP/1.1\r\nHost: a.example\r\n\r\n"), kForbidden);
  EXPECT_EQ(send_request(port_, "GET / HTTP/1.1\r\n\r\n"),
            "HTTP/1.1 400 Bad Request\r\nContent-Length: 11\r\nConnection: close\r\n\r\n"
            "Bad Request");
}

TEST_F(Server, UnauthorizedRepliesRunNothing) {
  std::string body = R"({"language":"en"})";
  std::string raw =
      send_request(port_, "POST /api/language HTTP/1.1\r\n" + host() +
                              "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  const std::string expected_body = R"({"error":"Unauthorized","success":false})";
  EXPECT_EQ(raw, "HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\nContent-Length: " +
                     std::to_string(expected_body.size()) + "\r\nConnection: close\r\n\r\n" +
                     expected_body);
  EXPECT_EQ(shared_config().language, std::nullopt);
}

TEST_F(Server, TokenLinkGoesToTheFragmentAndExpiresTheOldCookie) {
  std::string raw =
      send_request(port_, "GET /?token=" + token_ + " HTTP/1.1\r\n" + host() + "\r\n");
  EXPECT_EQ(raw, "HTTP/1.1 303 See Other\r\nLocation: /#token=" + token_ +
                     "\r\nSet-Cookie: vontari_dashboard=; HttpOnly; SameSite=Strict; Path=/; "
                     "Max-Age=0\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n"
                     "Content-Length: 0\r\nConnection: close\r\n\r\n");
  // A wrong token just gets the page.
  auto wrong = parse_reply(send_request(
      port_, "GET /?token=" + std::string(64, 'e') + " HTTP/1.1\r\n" + host() + "\r\n"));
  EXPECT_EQ(wrong.status_line, "HTTP/1.1 200 OK");
  EXPECT_FALSE(wrong.header("Set-Cookie"));
}

TEST_F(Server, PreflightEchoesTheOriginOrNamesItsOwn) {
  const std::string own = "http://127.0.0.1:" + std::to_string(port_);
  std::string with_origin =
      send_request(port_, "OPTIONS /api/anything HTTP/1.1\r\n" + host() +
                              "Origin: http://localhost:" + std::to_string(port_) + "\r\n\r\n");
  EXPECT_EQ(with_origin,
            "HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Origin: http://localhost:" +
                std::to_string(port_) +
                "\r\nVary: Origin\r\nAccess-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
                "Access-Control-Allow-Headers: Content-Type\r\nConnection: close\r\n\r\n");
  auto without = parse_reply(send_request(port_, "OPTIONS / HTTP/1.1\r\n" + host() + "\r\n"));
  EXPECT_EQ(without.status_line, "HTTP/1.1 204 No Content");
  EXPECT_EQ(without.header("Access-Control-Allow-Origin"), own);
}

TEST_F(Server, ABodyInASecondPacketIsRead) {
  Probe p(port_);
  std::string body = R"({"running":false})";
  p.send("POST /api/bridge/toggle HTTP/1.1\r\n" + host() + bearer() +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n");
  // Long enough for the server to read the head alone, so the body truly comes in a later read,
  // and far below the 10 s read limit.
  std::this_thread::sleep_for(300ms);
  p.send(body);
  auto raw = p.read_all();
  ASSERT_TRUE(raw);
  EXPECT_EQ(parse_reply(*raw).body, R"({"success":true})");
  // The reply alone could come from a handler that ignored the body; the flag shows that the value
  // in it was used.
  EXPECT_FALSE(runtime_.block_on(server_->running_flag->get()));
}

TEST_F(Server, ShortBodyIsUsedAsItIsWhenTheSenderStops) {
  // Announces more than it sends, then half-closes: what arrived is the body.
  Probe p(port_);
  std::string body = R"({"running":false})";
  p.send("POST /api/bridge/toggle HTTP/1.1\r\n" + host() + bearer() +
         "Content-Length: 500\r\n\r\n" + body);
  // The end of input is what lets the server go on at once. Only 17 of the 500 announced bytes
  // were sent, so with the sending side open it would wait for the other 483 until the read limit.
  p.shutdown_send();
  auto raw = p.read_all();
  ASSERT_TRUE(raw);
  EXPECT_EQ(parse_reply(*raw).status_line, "HTTP/1.1 200 OK");
  EXPECT_FALSE(runtime_.block_on(server_->running_flag->get()));
}

TEST_F(Server, OversizedRequestsAreCutAt256KiB) {
  // With a complete header block the request is answered with what arrived.
  {
    // One byte past the cap in all, so that the server reads everything it was sent.
    Probe p(port_);
    std::string head =
        "POST /api/test HTTP/1.1\r\n" + host() + bearer() + "Content-Length: 999999999\r\n\r\n";
    // The head counts towards the cap, so the filler is shortened by its size. Bytes left unread
    // at the close would make TCP reset the connection, which could cost the client the reply.
    p.send(head + std::string(RequestReader::kMaxBuffer + 1 - head.size(), ' '));
    auto raw = p.read_all();
    ASSERT_TRUE(raw);
    // Blanks are not JSON: the test console falls through to 404, but a reply came.
    EXPECT_EQ(*raw, kNotFound);
  }
  // Without one the connection is closed without a reply.
  {
    Probe p(port_);
    std::string head = "GET / HTTP/1.1\r\n" + host() + "X-Filler: ";
    // The filler extends one header line that is never finished, so the blank line that ends a
    // header block does not come.
    p.send(head + std::string(RequestReader::kMaxBuffer + 1 - head.size(), 'x'));
    auto raw = p.read_all();
    ASSERT_TRUE(raw);
    EXPECT_EQ(*raw, "");
  }
}

TEST_F(Server, IncompleteHeadersAreClosedWithoutReplyAfterTheHeadLimit) {
  // The fixture's server uses the real 10 s limit; this one a short one.
  server_->stop();
  WebUiOptions fast;
  fast.head_limit = 300ms;
  start({}, test::stand_in_dashboard_services(), fast);

  Probe slow(port_);
  slow.send("GET / HTTP/1.1\r\n");
  auto start_time = std::chrono::steady_clock::now();
  auto raw = slow.read_all(5s);
  ASSERT_TRUE(raw);
  EXPECT_EQ(*raw, "");
  EXPECT_LT(std::chrono::steady_clock::now() - start_time, 3s);

  // The limit counts from acceptance: a head dribbled in, each piece well within it, is cut
  // off all the same.
  Probe dribbler(port_);
  const auto dribble_start = std::chrono::steady_clock::now();
  std::string request =
      "GET / HTTP/1.1\r\n" + host() + "X-Pad: " + std::string(200, 'x') + "\r\n\r\n";
  for (char c : request) {
    if (!dribbler.send(std::string(1, c))) break;
    std::this_thread::sleep_for(10ms);
    if (std::chrono::steady_clock::now() - dribble_start > 4s) break;
  }
  auto dribbled = dribbler.read_all(5s);
  ASSERT_TRUE(dribbled);
  EXPECT_EQ(*dribbled, "");
}

TEST_F(Server, ABodyStillMissingAtTheBodyLimitIsUsedAsItArrived) {
  server_->stop();
  WebUiOptions fast;
  fast.body_limit = 400ms;
  start({}, test::stand_in_dashboard_services(), fast);
  Probe p(port_);
  std::string body = R"({"running":false})";
  p.send("POST /api/bridge/toggle HTTP/1.1\r\n" + host() + bearer() +
         "Content-Length: " + std::to_string(body.size() + 100) + "\r\n\r\n" + body);
  // The rest never comes; what arrived is the body, and the sender is answered.
  auto raw = p.read_all(5s);
  ASSERT_TRUE(raw);
  EXPECT_EQ(parse_reply(*raw).body, R"({"success":true})");
  EXPECT_FALSE(runtime_.block_on(server_->running_flag->get()));
}

TEST_F(Server, ConnectionsWithoutTheTokenAreCapped) {
  server_->stop();
  WebUiOptions capped;
  capped.max_unauthorised = 3;
  // Longer than the whole test takes on a loaded machine: a silent connection that timed out
  // would give its place back, and the cap could not be seen full.
  capped.head_limit = 60s;
  start({}, test::stand_in_dashboard_services(), capped);
  const std::string page_request = "GET / HTTP/1.1\r\n" + host() + "\r\n";
  {
    // Three silent connections take every place; a fourth is closed at once, whatever it sends.
    std::vector<std::unique_ptr<Probe>> silent;
    for (int i = 0; i < 3; ++i) silent.push_back(std::make_unique<Probe>(port_));
    ASSERT_TRUE(test::eventually(
        [&] {
          Probe extra(port_);
          extra.send(page_request);
          auto raw = extra.read_all(1s);
          return raw && raw->empty();
        },
        5s));
    // An event stream with the token gives its place back while it stays open.
    silent.pop_back();
    std::unique_ptr<Probe> stream;
    ASSERT_TRUE(test::eventually(
        [&] {
          stream = std::make_unique<Probe>(port_);
          stream->send("GET /api/events HTTP/1.1\r\n" + host() + bearer() + "\r\n");
          return stream->read_until(
              [](const std::string& r) { return r.find("\r\n\r\n") != std::string::npos; }, 1s);
        },
        5s));
    EXPECT_TRUE(test::eventually(
        [&] {
          return parse_reply(send_request(port_, page_request)).status_line == "HTTP/1.1 200 OK";
        },
        5s));
    // Full again: the stream holds no place, the two silent ones and one more do.
    Probe third(port_);
    EXPECT_TRUE(
        test::eventually([&] { return send_request(port_, page_request, 1s).empty(); }, 5s));
  }
  // Once the silent ones are gone the page is served again.
  EXPECT_TRUE(test::eventually(
      [&] {
        return parse_reply(send_request(port_, page_request)).status_line == "HTTP/1.1 200 OK";
      },
      5s));
}

TEST_F(Server, HelloProvesTheTokenWithoutGivingItOut) {
  const std::string nonce = "0123456789abcdef0123456789abcdef";
  auto reply = call_json("GET", "/api/hello?nonce=" + nonce);
  EXPECT_EQ(reply["proof"], hello_proof(token_, port_, nonce));
  EXPECT_EQ(reply.dump().find(token_), std::string::npos);
  for (const char* bad :
       {"/api/hello", "/api/hello?nonce=short", "/api/hello?nonce=a%20b0123456789abcdef"}) {
    SCOPED_TRACE(bad);
    auto refused = call_json("GET", bad);
    EXPECT_EQ(refused["success"], false);
    EXPECT_FALSE(refused.contains("proof"));
  }
}

TEST_F(Server, GarbageAndEmptyConnectionsGetNoReply) {
  // The last entry states its length because it contains zero bytes, at which a plain literal
  // would be cut short.
  for (std::string bytes : {std::string(""), std::string("\r\n\r\n"), std::string("GET\r\n\r\n"),
                            std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11)}) {
    Probe p(port_);
    p.send(bytes);
    // The server sees the end of input at once and need not wait for its read limit.
    p.shutdown_send();
    auto raw = p.read_all();
    ASSERT_TRUE(raw);
    EXPECT_EQ(*raw, "");
  }
  // The server still answers afterwards.
  EXPECT_EQ(parse_reply(send_request(port_, "GET / HTTP/1.1\r\n" + host() + "\r\n")).status_line,
            "HTTP/1.1 200 OK");
}

}  // namespace
}  // namespace vrr::web
