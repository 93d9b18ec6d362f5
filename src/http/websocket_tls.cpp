// The WebSocket connection over TLS (wss://).
#include "http/websocket_stream_impl.hpp"

#include <boost/asio/ssl/stream_base.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace vrr::http::detail {

Task<Result<std::shared_ptr<WebSocketConnection::Impl>>> open_tls_websocket(
    beast::tcp_stream stream, std::shared_ptr<ssl::context> tls, const WebSocketOptions& options,
    const std::string& host, std::string host_header, std::string target) {
  using Tls = beast::ssl_stream<beast::tcp_stream>;
  auto impl = std::make_shared<StreamImpl<Tls>>(std::move(stream), *tls);
  impl->tls = std::move(tls);
  impl->options = options;
  SSL* ssl_handle = impl->ws.next_layer().native_handle();
  if (auto st = expect_tls_peer(ssl_handle, host); !st) co_return std::move(st).error();
  auto [hec] = co_await impl->ws.next_layer().async_handshake(ssl::stream_base::client, use_tuple);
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
