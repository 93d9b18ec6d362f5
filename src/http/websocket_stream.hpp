#pragma once
// What the WebSocket client's units share: the connection's interface over either stream
// kind, and its opening over each (websocket_stream.cpp).

#include "http/websocket.hpp"

#include <boost/beast/core/tcp_stream.hpp>

#include <memory>
#include <string>

namespace boost::asio::ssl {
class context;
}

namespace vrr::http {

struct WebSocketConnection::Impl {
  virtual ~Impl() = default;
  virtual Task<Status> send_text(std::string text) = 0;
  virtual Task<Result<WebSocketMessage>> receive() = 0;
  virtual Task<Status> close() = 0;
  virtual void abort() = 0;
};

namespace detail {

// A failed operation, as a time-out when Beast's timers or the system gave up.
Error ws_io_error(const boost::system::error_code& ec, std::string what);

// The upgrade over a connected stream (ws://).
Task<Result<std::shared_ptr<WebSocketConnection::Impl>>> open_plain_websocket(
    boost::beast::tcp_stream stream, const WebSocketOptions& options, std::string host_header,
    std::string target);

// The TLS handshake (the certificate checked for `host`), then the upgrade (wss://).
Task<Result<std::shared_ptr<WebSocketConnection::Impl>>> open_tls_websocket(
    boost::beast::tcp_stream stream, std::shared_ptr<boost::asio::ssl::context> tls,
    const WebSocketOptions& options, const std::string& host, std::string host_header,
    std::string target);

}  // namespace detail
}  // namespace vrr::http
