// The WebSocket client over TLS (wss://): a trusted certificate carries frames both ways, and
// every certificate that does not verify is refused before the upgrade is sent.

#include "http/websocket.hpp"

#include "fakes/http_server.hpp"
#include "fakes/test_tls.hpp"
#include "util/env.hpp"
#include "util/runtime.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vrr::http {
namespace {

using namespace std::chrono_literals;
using test::HttpServer;
namespace fs = std::filesystem;

class WebSocketTlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vrr-wss-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // An echo endpoint on /ws: every text frame comes back prefixed with "echo:".
  static void serve_echo(HttpServer& server) {
    test::WebSocketHandlers h;
    h.on_text = [](const std::shared_ptr<test::WebSocketSession>& s, const std::string& text) {
      s->send_text("echo:" + text);
    };
    server.on_websocket("/ws", std::move(h));
  }

  std::string wss_url(const HttpServer& server, const std::string& host = "127.0.0.1") const {
    return "wss://" + host + ":" + std::to_string(server.port()) + "/ws?access_token=t";
  }

  WebSocketOptions trusting() {
    WebSocketOptions o;
    o.connect_limit = 5s;
    o.extra_ca_file = pki_.write_ca_file(dir_);
    return o;
  }

  // Connects, sends one frame and returns the answer, or the connect error's text.
  Result<std::string> round_trip(std::string url, WebSocketOptions options) {
    auto task = [](std::string u, WebSocketOptions o) -> Task<std::optional<Result<std::string>>> {
      auto conn = co_await WebSocketConnection::connect(std::move(u), std::move(o));
      if (!conn) co_return Result<std::string>(conn.error());
      auto sent = co_await conn->send_text("hello");
      if (!sent) co_return Result<std::string>(sent.error());
      auto msg = co_await conn->receive();
      if (!msg) co_return Result<std::string>(msg.error());
      auto closed = co_await conn->close();
      (void)closed;
      co_return Result<std::string>(msg->text);
    };
    auto t = task(std::move(url), std::move(options));
    return *rt_.block_on(std::move(t));
  }

  const test::TestPki& pki_ = test::TestPki::shared();
  fs::path dir_;
  Runtime rt_{2};
};

TEST_F(WebSocketTlsTest, TrustedCertificateCarriesFramesBothWays) {
  HttpServer server(pki_.server);
  serve_echo(server);
  server.start();
  for (std::string host : {"127.0.0.1", "localhost"}) {
    auto r = round_trip(wss_url(server, host), trusting());
    ASSERT_TRUE(r) << host << ": " << r.error().report();
    EXPECT_EQ(*r, "echo:hello");
  }
  // Upgrades are counted, so the refused cases below really sent none.
  EXPECT_EQ(server.request_count(), 2u);
}

TEST_F(WebSocketTlsTest, UnverifiableCertificatesAreRefusedBeforeTheUpgrade) {
  struct Case {
    const char* what;
    test::TlsIdentity identity;
    bool trust_test_ca;
  };
  for (const auto& c : std::vector<Case>{
           {"self-signed", pki_.self_signed, true},
           {"wrong host", pki_.wrong_host, true},
           {"expired", pki_.expired, true},
           {"unknown CA", pki_.server, false},
       }) {
    HttpServer server(c.identity);
    serve_echo(server);
    server.start();
    WebSocketOptions options;
    options.connect_limit = 5s;
    if (c.trust_test_ca) options = trusting();
    auto r = round_trip(wss_url(server), options);
    ASSERT_FALSE(r) << c.what;
    EXPECT_NE(r.error().full_text().find("certificate verify failed"), std::string::npos)
        << c.what << ": " << r.error().full_text();
    // The upgrade request (which carries the access token) never left the client.
    EXPECT_EQ(server.request_count(), 0u) << c.what;
  }
}

TEST_F(WebSocketTlsTest, GoesThroughTheHttpsProxyLikeTheHttpClient) {
  HttpServer server(pki_.server);
  serve_echo(server);
  server.start();
  HttpServer proxy;
  // The proxy resolves the name itself; here every name leads to the hub.
  proxy.enable_connect_tunnel(server.port());
  proxy.start();
  const std::optional<std::string> saved = get_env("HTTPS_PROXY");
  set_env("HTTPS_PROXY", "http://u:pw@127.0.0.1:" + std::to_string(proxy.port()));
  auto r = round_trip("wss://proxied.test.invalid/ws?access_token=t", trusting());
  saved ? set_env("HTTPS_PROXY", *saved) : unset_env("HTTPS_PROXY");
  ASSERT_TRUE(r) << r.error().report();
  EXPECT_EQ(*r, "echo:hello");
  auto connect = proxy.last_request();
  ASSERT_TRUE(connect);
  EXPECT_EQ(connect->method, "CONNECT");
  EXPECT_EQ(connect->target, "proxied.test.invalid:443");
  EXPECT_EQ(connect->header("Proxy-Authorization"), "Basic dTpwdw==");
}

}  // namespace
}  // namespace vrr::http
