// The WebSocket client against peers that misbehave: one that stops reading must not hold a
// sender or a closing handshake forever, and a message over the size limit ends the connection
// instead of filling memory. The peer is a bare socket so that it can do exactly what a stuck
// server does.

#include "http/websocket.hpp"

#include "util/runtime.hpp"
#include "util/timeout.hpp"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace vrr::http {
namespace {

using namespace std::chrono_literals;

// Accepts one WebSocket client, answers the upgrade, sends `first` as a text frame and then
// never reads again (the socket stays open until the test ends).
class StuckPeer {
 public:
  explicit StuckPeer(std::string first) : first_(std::move(first)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 1);
    socklen_t len = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~StuckPeer() {
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
    if (client_ >= 0) ::close(client_);
  }
  std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/hub"; }

 private:
  static std::string accept_key(const std::string& key) {
    const std::string magic = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(magic.data()), magic.size(), digest);
    unsigned char out[64];
    int n = EVP_EncodeBlock(out, digest, SHA_DIGEST_LENGTH);
    return std::string(reinterpret_cast<char*>(out), n);
  }

  void serve() {
    int fd = ::accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    client_ = fd;
    // A small receive buffer fills quickly once nobody reads it.
    int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    std::string request;
    char buf[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) return;
      request.append(buf, static_cast<std::size_t>(n));
    }
    const std::string field = "Sec-WebSocket-Key: ";
    auto at = request.find(field);
    if (at == std::string::npos) return;
    auto end = request.find("\r\n", at);
    const std::string key = request.substr(at + field.size(), end - at - field.size());
    const std::string reply =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: " +
        accept_key(key) + "\r\n\r\n";
    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    std::string frame;
    frame += static_cast<char>(0x81);
    if (first_.size() < 126) {
      frame += static_cast<char>(first_.size());
    } else {
      frame += static_cast<char>(127);
      for (int shift = 56; shift >= 0; shift -= 8) {
        frame += static_cast<char>((static_cast<std::uint64_t>(first_.size()) >> shift) & 0xFF);
      }
    }
    frame += first_;
    std::size_t sent = 0;
    while (sent < frame.size()) {
      ssize_t n = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
    // From here on nothing is read.
  }

  std::string first_;
  int listener_ = -1;
  int client_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// Connects to the peer and takes its first message, after which the peer reads nothing.
Task<Result<WebSocketConnection>> connect_past_first(std::string url, WebSocketOptions o) {
  auto conn = co_await WebSocketConnection::connect(std::move(url), std::move(o));
  if (!conn) co_return std::move(conn).error();
  auto first = co_await conn->receive();
  if (!first) co_return std::move(first).error();
  co_return conn;
}

TEST(WebSocketLimits, APeerThatStopsReadingFailsTheSendInTime) {
  StuckPeer peer("{}");
  Runtime runtime(2);
  auto run = [](std::string url) -> Task<std::optional<Status>> {
    WebSocketOptions o;
    o.connect_limit = 5s;
    o.send_limit = 500ms;
    o.idle_limit = 0ms;
    auto conn = co_await connect_past_first(std::move(url), o);
    if (!conn) co_return Status(std::move(conn).error());
    // Frames until the line is full and a send gives up; a stuck send never returns.
    const std::string big(1 << 20, 'x');
    for (int i = 0; i < 256; ++i) {
      Task<Status> send = conn->send_text(big);
      auto sent = co_await with_timeout(std::move(send), 10s);
      if (!sent) co_return std::nullopt;
      if (!*sent) co_return *sent;
    }
    co_return Status{};
  };
  auto result = runtime.block_on(run(peer.url()));
  ASSERT_TRUE(result) << "a send waited for the stuck peer without end";
  ASSERT_FALSE(*result) << "the stuck peer took 256 MiB";
  EXPECT_EQ(result->error().root_kind(), ErrorKind::TimedOut) << result->error().full_text();
}

TEST(WebSocketLimits, APeerThatNeverAnswersTheCloseFrameIsGivenUpOnAtTheCloseLimit) {
  StuckPeer peer("{}");
  Runtime runtime(2);
  auto run = [](std::string url) -> Task<std::optional<Status>> {
    WebSocketOptions o;
    o.connect_limit = 5s;
    o.idle_limit = 0ms;
    o.close_limit = 300ms;
    auto conn = co_await connect_past_first(std::move(url), o);
    if (!conn) co_return Status(std::move(conn).error());
    Task<Status> close = conn->close();
    co_return co_await with_timeout(std::move(close), 3s);
  };
  auto result = runtime.block_on(run(peer.url()));
  ASSERT_TRUE(result) << "the close waited for the silent peer past its limit";
  ASSERT_FALSE(*result) << "a close nobody answered reported success";
  EXPECT_EQ(result->error().root_kind(), ErrorKind::TimedOut) << result->error().full_text();
}

TEST(WebSocketLimits, AMessageOverTheLimitEndsTheConnection) {
  StuckPeer peer(std::string(5 * 1024 * 1024, 'x'));
  Runtime runtime(2);
  auto run = [](std::string url) -> Task<std::optional<Result<WebSocketMessage>>> {
    WebSocketOptions o;
    o.connect_limit = 5s;
    auto conn = co_await WebSocketConnection::connect(std::move(url), o);
    if (!conn) co_return Result<WebSocketMessage>(std::move(conn).error());
    co_return co_await conn->receive();
  };
  auto got = runtime.block_on(run(peer.url()));
  ASSERT_TRUE(got);
  ASSERT_FALSE(*got) << "a 5 MiB message was taken whole";
  EXPECT_EQ(got->error().root_kind(), ErrorKind::InvalidData) << got->error().full_text();
}

}  // namespace
}  // namespace vrr::http
