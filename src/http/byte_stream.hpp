#pragma once
// One stream type for plain TCP and for TLS. Beast's HTTP and WebSocket operations are heavy
// to compile and are instantiated once per stream type they run on: over this one they are
// compiled once for both kinds, and only the reads and writes of each kind are compiled for
// it (byte_stream.cpp, byte_stream_tls.cpp), behind a small virtual interface.

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <array>
#include <cstddef>
#include <memory>

typedef struct ssl_st SSL;

namespace boost::asio::ssl {
class context;
}

namespace vrr::http::detail {

// The first few non-empty buffers of a sequence, held by value. A read or write may move
// fewer bytes than asked; the caller comes back for the rest.
template <class Buffer>
struct BufferList {
  static constexpr std::size_t kMax = 8;
  std::array<Buffer, kMax> items{};
  std::size_t count = 0;

  const Buffer* begin() const { return items.data(); }
  const Buffer* end() const { return items.data() + count; }

  template <class Sequence>
  static BufferList from(const Sequence& sequence) {
    BufferList out;
    auto it = boost::asio::buffer_sequence_begin(sequence);
    auto last = boost::asio::buffer_sequence_end(sequence);
    for (; it != last && out.count < kMax; ++it) {
      Buffer b(*it);
      if (b.size() > 0) out.items[out.count++] = b;
    }
    return out;
  }
};

using MutableBuffers = BufferList<boost::asio::mutable_buffer>;
using ConstBuffers = BufferList<boost::asio::const_buffer>;
// A caller's completion handler with the executor it runs on. Asio's own erased handler
// reports an executor that cannot promise a non-blocking post, which Beast's operations ask
// for; the layers below are handed the handler bound to the caller's executor instead.
template <class Signature>
struct Completion {
  boost::asio::any_io_executor executor;
  boost::asio::any_completion_handler<Signature> handler;

  auto bound() && { return boost::asio::bind_executor(executor, std::move(handler)); }
};

template <class Signature, class Handler>
Completion<Signature> completion(Handler&& handler, const boost::asio::any_io_executor& fallback) {
  boost::asio::any_io_executor ex = boost::asio::get_associated_executor(handler, fallback);
  return {std::move(ex),
          boost::asio::any_completion_handler<Signature>(std::forward<Handler>(handler))};
}

using IoHandler = Completion<void(boost::system::error_code, std::size_t)>;
using DoneHandler = Completion<void(boost::system::error_code)>;

// What one kind of stream does. The TCP stream under it keeps its deadline (expires_at),
// which then bounds every read and write of the kinds above it too.
class StreamBackend {
 public:
  virtual ~StreamBackend() = default;
  virtual boost::beast::tcp_stream& tcp() = 0;
  // The TLS session; null over plain TCP.
  virtual SSL* tls_handle() { return nullptr; }
  virtual void read_some(MutableBuffers buffers, IoHandler handler) = 0;
  virtual void write_some(ConstBuffers buffers, IoHandler handler) = 0;
  // The TLS handshake; over plain TCP there is none and it fails.
  virtual void handshake(boost::beast::role_type role, DoneHandler handler) = 0;
  // The WebSocket's closing of the connection (see teardown below).
  virtual void teardown(boost::beast::role_type role, DoneHandler handler) = 0;
  virtual void teardown(boost::beast::role_type role, boost::system::error_code& ec) = 0;
};

class ByteStream {
 public:
  using executor_type = boost::asio::any_io_executor;

  explicit ByteStream(std::unique_ptr<StreamBackend> backend) : backend_(std::move(backend)) {}

  executor_type get_executor() { return backend_->tcp().get_executor(); }
  boost::beast::tcp_stream& tcp() { return backend_->tcp(); }
  SSL* tls_handle() { return backend_->tls_handle(); }
  StreamBackend& backend() { return *backend_; }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [](auto handler, StreamBackend* b, MutableBuffers list) {
          auto ex = b->tcp().get_executor();
          b->read_some(list, completion<void(boost::system::error_code, std::size_t)>(
                                 std::move(handler), ex));
        },
        token, backend_.get(), MutableBuffers::from(buffers));
  }

  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code, std::size_t)>(
        [](auto handler, StreamBackend* b, ConstBuffers list) {
          auto ex = b->tcp().get_executor();
          b->write_some(list, completion<void(boost::system::error_code, std::size_t)>(
                                  std::move(handler), ex));
        },
        token, backend_.get(), ConstBuffers::from(buffers));
  }

  template <class Token>
  auto async_handshake(boost::beast::role_type role, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::system::error_code)>(
        [](auto handler, StreamBackend* b, boost::beast::role_type r) {
          auto ex = b->tcp().get_executor();
          b->handshake(r, completion<void(boost::system::error_code)>(std::move(handler), ex));
        },
        token, backend_.get(), role);
  }

 private:
  std::unique_ptr<StreamBackend> backend_;
};

// Over a connected TCP stream, as it is.
ByteStream plain_byte_stream(boost::beast::tcp_stream stream);
// TLS over a connected TCP stream with these settings; async_handshake starts the session.
ByteStream tls_byte_stream(boost::beast::tcp_stream stream, boost::asio::ssl::context& tls);

// How Beast's WebSocket ends the connection under it (found by argument-dependent lookup):
// as it does for the stream kind underneath.
void teardown(boost::beast::role_type role, ByteStream& stream, boost::system::error_code& ec);

template <class Handler>
void async_teardown(boost::beast::role_type role, ByteStream& stream, Handler&& handler) {
  auto ex = stream.get_executor();
  stream.backend().teardown(
      role, completion<void(boost::system::error_code)>(std::forward<Handler>(handler), ex));
}

// How Beast closes it when it gives up on the connection (time-outs, failed handshakes).
void beast_close_socket(ByteStream& stream);

}  // namespace vrr::http::detail
