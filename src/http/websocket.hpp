#pragma once
// A WebSocket client over TCP (ws://) or TLS (wss://, certificates and host name verified),
// text frames only. TLS settings and proxies (HTTPS_PROXY for wss://, HTTP_PROXY for ws://,
// through a CONNECT tunnel; NO_PROXY and loopback go direct) are those of the HTTP client. One
// connection is driven from a single strand: at most one receive and one send may be outstanding at
// a time, and a close may run beside a receive.

#include "util/async.hpp"
#include "util/error.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vrr::http {

struct WebSocketOptions {
  // Connect, TLS and upgrade together must finish within this.
  std::chrono::milliseconds connect_limit{15'000};
  // Extra trusted certificate (PEM file), added to the system store; tests use it.
  std::optional<std::filesystem::path> extra_ca_file;
  // TCP keep-alive, so the system notices a peer that vanished while the line was quiet.
  bool tcp_keepalive = true;
  // A message larger than this ends the connection instead of filling memory.
  std::uint64_t max_message_bytes = 4ull * 1024 * 1024;
  // Nothing received for this long (a ping is sent half-way) ends the connection; zero: never.
  std::chrono::milliseconds idle_limit{60'000};
  // A frame the peer does not take within this (it stopped reading) ends the connection, and
  // data the peer's system does not acknowledge within it ends it too (TCP_USER_TIMEOUT).
  std::chrono::milliseconds send_limit{30'000};
  // How long the closing handshake may take.
  std::chrono::milliseconds close_limit{5'000};
};

struct WebSocketMessage {
  enum class Kind { Text, Close, End };
  Kind kind = Kind::Text;
  std::string text;
  // For Close: the peer's close frame in readable form, when it carried one.
  std::optional<std::string> close_frame;
};

class WebSocketConnection {
 public:
  // Connects to `url` ("ws://host:port/path?query" or "wss://..."); the path and query are sent
  // as given. A time-out fails with ErrorKind::TimedOut.
  static Task<Result<WebSocketConnection>> connect(std::string url, WebSocketOptions options);

  Task<Status> send_text(std::string text);
  // The next text message; Close when the peer closed; End when the stream ended. Binary and
  // control frames are skipped (pings are answered).
  Task<Result<WebSocketMessage>> receive();
  // The closing handshake: a close frame with the normal-closure code and no reason, then
  // reads until the peer's close frame (at most `close_limit`) and closes the socket. Frames
  // sent before it reach the peer ahead of the close frame.
  Task<Status> close();
  // Drops the TCP connection at once.
  void abort();

  struct Impl;

 private:
  explicit WebSocketConnection(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

}  // namespace vrr::http
