// The byte stream over plain TCP, and what both kinds share.
#include "http/byte_stream.hpp"

#include <boost/asio/append.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/websocket/teardown.hpp>

namespace vrr::http::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;

namespace {

class PlainBackend final : public StreamBackend {
 public:
  explicit PlainBackend(beast::tcp_stream stream) : stream_(std::move(stream)) {}

  beast::tcp_stream& tcp() override { return stream_; }
  void read_some(MutableBuffers buffers, IoHandler handler) override {
    stream_.async_read_some(buffers, std::move(handler).bound());
  }
  void write_some(ConstBuffers buffers, IoHandler handler) override {
    stream_.async_write_some(buffers, std::move(handler).bound());
  }
  void handshake(beast::role_type, DoneHandler handler) override {
    asio::post(stream_.get_executor(),
               asio::append(std::move(handler).bound(),
                            boost::system::error_code(asio::error::operation_not_supported)));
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
  beast::tcp_stream stream_;
};

}  // namespace

ByteStream plain_byte_stream(beast::tcp_stream stream) {
  return ByteStream(std::make_unique<PlainBackend>(std::move(stream)));
}

void teardown(beast::role_type role, ByteStream& stream, boost::system::error_code& ec) {
  stream.backend().teardown(role, ec);
}

void beast_close_socket(ByteStream& stream) {
  boost::system::error_code ec;
  stream.tcp().socket().close(ec);
}

}  // namespace vrr::http::detail
