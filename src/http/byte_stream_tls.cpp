// The byte stream over TLS: the only unit that compiles the TLS layer's reads and writes.
#include "http/byte_stream.hpp"

#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace vrr::http::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

class TlsBackend final : public StreamBackend {
 public:
  TlsBackend(beast::tcp_stream stream, asio::ssl::context& tls) : stream_(std::move(stream), tls) {}

  beast::tcp_stream& tcp() override { return stream_.next_layer(); }
  SSL* tls_handle() override { return stream_.native_handle(); }
  void read_some(MutableBuffers buffers, IoHandler handler) override {
    stream_.async_read_some(buffers, std::move(handler).bound());
  }
  void write_some(ConstBuffers buffers, IoHandler handler) override {
    stream_.async_write_some(buffers, std::move(handler).bound());
  }
  void handshake(beast::role_type role, DoneHandler handler) override {
    stream_.async_handshake(role == beast::role_type::client ? asio::ssl::stream_base::client
                                                             : asio::ssl::stream_base::server,
                            std::move(handler).bound());
  }
  void teardown(beast::role_type role, DoneHandler handler) override {
    using beast::websocket::async_teardown;
    async_teardown(role, stream_, std::move(handler).bound());
  }
  void teardown(beast::role_type role, boost::system::error_code& ec) override {
    using beast::websocket::teardown;
    teardown(role, stream_, ec);
  }

 private:
  beast::ssl_stream<beast::tcp_stream> stream_;
};

}  // namespace

ByteStream tls_byte_stream(beast::tcp_stream stream, asio::ssl::context& tls) {
  return ByteStream(std::make_unique<TlsBackend>(std::move(stream), tls));
}

}  // namespace vrr::http::detail
