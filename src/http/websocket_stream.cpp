// The WebSocket connection, over plain TCP (ws://) or TLS (wss://). Beast's WebSocket
// machinery is what makes this slow to compile; over the one byte stream it is compiled once.

#include "http/websocket_stream.hpp"

#include "http/byte_stream.hpp"
#include "http/wire.hpp"
#include "lib_src/fmt.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>

namespace vrr::http::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using asio::ip::tcp;

namespace {

// The peer's close frame in readable form; empty when it carried nothing.
std::string describe_close(const websocket::close_reason& r) {
  if (r.code == websocket::close_code::none && r.reason.empty()) return {};
  return fmt::format("CloseFrame {{ code: {}, reason: \"{}\" }}", static_cast<unsigned>(r.code),
                     std::string(r.reason.data(), r.reason.size()));
}

struct StreamImpl final : WebSocketConnection::Impl {
  explicit StreamImpl(ByteStream stream) : ws(std::move(stream)) {}

  // Keeps the TLS settings alive as long as the stream that uses them.
  std::shared_ptr<ssl::context> tls;
  websocket::stream<ByteStream> ws;
  beast::flat_buffer buffer;
  WebSocketOptions options;

  Task<Status> upgrade(std::string host_header, std::string target) {
    ws.read_message_max(options.max_message_bytes);
    ws.set_option(websocket::stream_base::decorator([](websocket::request_type& req) {
      req.set(beast::http::field::user_agent, "vontari-ro-rirado");
    }));
    websocket::response_type res;
    auto [ec] = co_await ws.async_handshake(res, host_header, target, use_tuple);
    if (ec) {
      if (ec == websocket::error::upgrade_declined) {
        co_return Error(fmt::format("the server refused the upgrade with HTTP {}",
                                    static_cast<unsigned>(res.result_int())),
                        ErrorKind::Http);
      }
      co_return ws_io_error(ec, "WebSocket upgrade failed");
    }
    ws.next_layer().tcp().expires_never();
    // From here Beast keeps the time: a silent peer is pinged and then dropped, and a close
    // that is never answered is given up on.
    websocket::stream_base::timeout limits{};
    limits.handshake_timeout = options.close_limit;
    limits.idle_timeout =
        options.idle_limit.count() > 0
            ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(options.idle_limit)
            : websocket::stream_base::none();
    limits.keep_alive_pings = true;
    ws.set_option(limits);
    co_return Status{};
  }

  Task<Status> send_text(std::string text) override {
    ws.text(true);
    // A peer that stops reading would hold this write, and with it the caller, forever: past
    // the limit the connection is dropped, which fails the write.
    // The guard's handler may already be queued when the write ends, and may run on another
    // thread: once the write has ended it must not touch the stream (the caller may have
    // destroyed it), and the write's end waits for an abort that has begun.
    struct SendGuard {
      std::mutex m;
      bool finished = false;
      bool timed_out = false;
    };
    auto state = std::make_shared<SendGuard>();
    asio::steady_timer guard(ws.get_executor(), options.send_limit);
    guard.async_wait([this, state](const boost::system::error_code& ec) {
      if (ec) return;
      std::lock_guard lock(state->m);
      if (state->finished) return;
      state->timed_out = true;
      abort();
    });
    auto [ec, n] = co_await ws.async_write(asio::buffer(text), use_tuple);
    guard.cancel();
    bool timed_out = false;
    {
      std::lock_guard lock(state->m);
      state->finished = true;
      timed_out = state->timed_out;
    }
    if (timed_out) {
      co_return Error(
          "the hub took no data for " + std::to_string(options.send_limit.count() / 1000) + " s",
          ErrorKind::TimedOut)
          .context("WebSocket send failed");
    }
    if (ec) co_return ws_io_error(ec, "WebSocket send failed");
    co_return Status{};
  }

  Task<Result<WebSocketMessage>> receive() override {
    for (;;) {
      buffer.clear();
      auto [ec, n] = co_await ws.async_read(buffer, use_tuple);
      if (ec == websocket::error::closed) {
        WebSocketMessage m{WebSocketMessage::Kind::Close, {}, {}};
        if (auto d = describe_close(ws.reason()); !d.empty()) m.close_frame = std::move(d);
        co_return m;
      }
      if (ec == asio::error::eof || ec == beast::http::error::end_of_stream ||
          ec == ssl::error::stream_truncated) {
        co_return WebSocketMessage{WebSocketMessage::Kind::End, {}, {}};
      }
      if (ec == websocket::error::message_too_big) {
        co_return Error(
            "a message larger than " + std::to_string(options.max_message_bytes) + " bytes",
            ErrorKind::InvalidData)
            .context("WebSocket receive failed");
      }
      if (ec) co_return ws_io_error(ec, "WebSocket receive failed");
      if (!ws.got_text()) continue;
      co_return WebSocketMessage{
          WebSocketMessage::Kind::Text, beast::buffers_to_string(buffer.data()), {}};
    }
  }

  Task<Status> close() override {
    // A peer that never answers the close frame must not hold the caller: Beast gives the
    // closing handshake `close_limit` (see upgrade()).
    auto [ec] = co_await ws.async_close(websocket::close_code::normal, use_tuple);
    if (ec) co_return ws_io_error(ec, "WebSocket close failed");
    co_return Status{};
  }

  void abort() override {
    boost::system::error_code ec;
    ws.next_layer().tcp().socket().shutdown(tcp::socket::shutdown_both, ec);
    ws.next_layer().tcp().socket().close(ec);
  }
};

}  // namespace

Task<Result<std::shared_ptr<WebSocketConnection::Impl>>> open_plain_websocket(
    beast::tcp_stream stream, const WebSocketOptions& options, std::string host_header,
    std::string target) {
  auto impl = std::make_shared<StreamImpl>(plain_byte_stream(std::move(stream)));
  impl->options = options;
  if (auto st = co_await impl->upgrade(std::move(host_header), std::move(target)); !st)
    co_return std::move(st).error();
  co_return std::shared_ptr<WebSocketConnection::Impl>(std::move(impl));
}

Task<Result<std::shared_ptr<WebSocketConnection::Impl>>> open_tls_websocket(
    beast::tcp_stream stream, std::shared_ptr<ssl::context> tls, const WebSocketOptions& options,
    const std::string& host, std::string host_header, std::string target) {
  auto impl = std::make_shared<StreamImpl>(tls_byte_stream(std::move(stream), *tls));
  impl->tls = std::move(tls);
  impl->options = options;
  SSL* ssl_handle = impl->ws.next_layer().tls_handle();
  if (auto st = expect_tls_peer(ssl_handle, host); !st) co_return std::move(st).error();
  auto [hec] = co_await impl->ws.next_layer().async_handshake(beast::role_type::client, use_tuple);
  if (hec) {
    long verify = SSL_get_verify_result(ssl_handle);
    if (verify != X509_V_OK) {
      co_return Error(std::string("certificate verify failed: ") +
                      X509_verify_cert_error_string(verify))
          .context("TLS handshake failed");
    }
    co_return ws_io_error(hec, "TLS handshake failed");
  }
  if (auto st = co_await impl->upgrade(std::move(host_header), std::move(target)); !st)
    co_return std::move(st).error();
  co_return std::shared_ptr<WebSocketConnection::Impl>(std::move(impl));
}

}  // namespace vrr::http::detail
