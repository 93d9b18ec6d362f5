#pragma once
// A WebSocket client over TCP (ws://) or TLS (wss://, certificates and host name verified),
// text frames only. One connection is driven from a single strand: at most one receive and
// one send may be outstanding at a time, and a close may run beside a receive.

#include "util/async.hpp"
#include "util/error.hpp"

#include <chrono>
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
  // A close frame without code or reason; waits for the peer's answer.
  Task<Status> close();
  // Drops the TCP connection at once.
  void abort();

  struct Impl;

 private:
  explicit WebSocketConnection(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

}  // namespace vrr::http
