/*
 * Opens WebSocket connections over TCP or TLS, directly or through a proxy tunnel, and carries
 * text messages over them. connect parses the address, picks the proxy, connects the socket, adds
 * TLS for wss and then upgrades; each step works on the stream left by the one before. The result
 * hides its stream type behind Impl, so sending, receiving and closing look the same in both
 * cases. One deadline governs the stream during setup, and Beast's own timers take over after the
 * upgrade.
 */
#include "http/websocket.hpp"

#include "http/wire.hpp"
#include "util/env.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <fmt/format.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <charconv>
#include <mutex>

#if defined(__linux__)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace vrr::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using asio::ip::tcp;

namespace {

// Makes an awaited operation return its error code as a value instead of throwing it.
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

struct WsTarget {
  bool secure = false;
  std::string host;  // without brackets
  std::string port;
  std::string target;  // path and query as given
};

Result<WsTarget> parse_ws_url(std::string_view url) {
  WsTarget t;
  if (url.starts_with("wss://")) {
    t.secure = true;
    url.remove_prefix(6);
  } else if (url.starts_with("ws://")) {
    url.remove_prefix(5);
  } else {
    return Error("WebSocket address must start with ws:// or wss://", ErrorKind::InvalidData);
  }
  auto slash = url.find_first_of("/?");
  std::string_view authority = url.substr(0, slash);
  std::string_view rest = slash == std::string_view::npos ? "" : url.substr(slash);
  // User information is dropped. The last "@" is the one that counts, so one inside the user part
  // does no harm.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view port;
  // Brackets are handled before the search for a colon, as an IPv6 address is full of colons
  // itself.
  if (authority.starts_with("[")) {
    auto close = authority.find(']');
    if (close == std::string_view::npos)
      return Error("Invalid WebSocket host", ErrorKind::InvalidData);
    t.host = std::string(authority.substr(1, close - 1));
    if (close + 1 < authority.size() && authority[close + 1] == ':')
      port = authority.substr(close + 2);
  } else if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    t.host = std::string(authority.substr(0, colon));
    port = authority.substr(colon + 1);
  } else {
    t.host = std::string(authority);
  }
  if (t.host.empty()) return Error("WebSocket address has no host", ErrorKind::InvalidData);
  // An absent port and an empty one after the colon both take the scheme's default.
  t.port = port.empty() ? (t.secure ? "443" : "80") : std::string(port);
  unsigned n = 0;
  auto [p, ec] = std::from_chars(t.port.data(), t.port.data() + t.port.size(), n);
  // The end pointer must reach the end of the text, so "80x" is refused. 0, values above 65535 and
  // numbers too large for `n` are refused as well.
  if (ec != std::errc() || p != t.port.data() + t.port.size() || n == 0 || n > 65535) {
    return Error("Invalid WebSocket port", ErrorKind::InvalidData);
  }
  t.target =
      rest.empty() ? "/" : (rest.front() == '?' ? "/" + std::string(rest) : std::string(rest));
  return t;
}

// Errors from these settings are ignored: a connection without them still works, it only notices a
// dead peer later or sends small messages with more delay.
void tune_socket(tcp::socket& socket, const WebSocketOptions& options) {
  boost::system::error_code ec;
  // Sends small messages at once instead of holding them back to be merged with later data.
  socket.set_option(tcp::no_delay(true), ec);
#if defined(__linux__)
  // Data the peer's system leaves unacknowledged this long drops the connection.
  unsigned user_timeout = static_cast<unsigned>(options.send_limit.count());
  ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_USER_TIMEOUT, &user_timeout,
               sizeof user_timeout);
#endif
  // The send limit above applies even when keepalive is off.
  if (!options.tcp_keepalive) return;
  socket.set_option(asio::socket_base::keep_alive(true), ec);
#if defined(__linux__)
  // Probe after 15 s of silence, every 5 s, give up after 3 misses.
  int idle = 15, interval = 5, count = 3;
  ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
#endif
}

Error io_error(const boost::system::error_code& ec, std::string what) {
  // Beast's own timers, or the system giving up on data the peer never acknowledged.
  const bool timed_out = ec == beast::error::timeout || ec == asio::error::timed_out;
  ErrorKind kind = timed_out ? ErrorKind::TimedOut : ErrorKind::Io;
  return Error(ec.message(), kind).context(std::move(what));
}

// An empty result means the peer gave neither code nor reason, and receive then leaves close_frame
// unset. Code 1000 with reason "bye" gives: CloseFrame { code: 1000, reason: "bye" }.
std::string describe_close(const websocket::close_reason& r) {
  if (r.code == websocket::close_code::none && r.reason.empty()) return {};
  return fmt::format("CloseFrame {{ code: {}, reason: \"{}\" }}", static_cast<unsigned>(r.code),
                     std::string(r.reason.data(), r.reason.size()));
}

}  // namespace

// The interface that lets WebSocketConnection hold a plain or a TLS stream without knowing which.
struct WebSocketConnection::Impl {
  virtual ~Impl() = default;
  virtual Task<Status> send_text(std::string text) = 0;
  virtual Task<Result<WebSocketMessage>> receive() = 0;
  virtual Task<Status> close() = 0;
  virtual void abort() = 0;
};

namespace {

// Written once for both stream types. What differs between them, the TLS handshake, is done by
// connect before upgrade is called; get_lowest_layer reaches the TCP stream in either case.
template <class Stream>
struct StreamImpl final : WebSocketConnection::Impl {
  // Passes its arguments on to the stream: the TCP stream alone, or the TCP stream and the TLS
  // context.
  template <class... Args>
  explicit StreamImpl(Args&&... args) : ws(std::forward<Args>(args)...) {}

  // Keeps the TLS settings alive as long as the stream that uses them.
  std::shared_ptr<ssl::context> tls;
  // Declared after `tls`, so it is destroyed first, while the context still exists.
  websocket::stream<Stream> ws;
  beast::flat_buffer buffer;
  WebSocketOptions options;

  // Needs `options` filled in beforehand. The size limit and the request decorator are set before
  // the handshake so that they hold from the first byte.
  Task<Status> upgrade(std::string host_header, std::string target) {
    ws.read_message_max(options.max_message_bytes);
    ws.set_option(websocket::stream_base::decorator([](websocket::request_type& req) {
      req.set(beast::http::field::user_agent, "vontari-ro-rirado");
    }));
    websocket::response_type res;
    // Still runs under the connect deadline set on the TCP stream.
    auto [ec] = co_await ws.async_handshake(res, host_header, target, tuple_awaitable);
    if (ec) {
      // The server did answer, so its HTTP status (401, for example) goes into the error instead
      // of a general failure.
      if (ec == websocket::error::upgrade_declined) {
        co_return Error(fmt::format("the server refused the upgrade with HTTP {}",
                                    static_cast<unsigned>(res.result_int())),
                        ErrorKind::Http);
      }
      co_return io_error(ec, "WebSocket upgrade failed");
    }
    // Without this the connect deadline would stay armed and cut off the established connection.
    beast::get_lowest_layer(ws).expires_never();
    // From here Beast keeps the time: a silent peer is pinged and then dropped, and a close
    // that is never answered is given up on.
    websocket::stream_base::timeout limits{};
    // The upgrade is done by now, so what this value still governs is the closing handshake.
    limits.handshake_timeout = options.close_limit;
    limits.idle_timeout =
        options.idle_limit.count() > 0
            ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(options.idle_limit)
            : websocket::stream_base::none();
    // The ping goes out after half the idle time without traffic, so a quiet but living peer can
    // answer before it is dropped.
    limits.keep_alive_pings = true;
    ws.set_option(limits);
    co_return Status{};
  }

  // Beast allows one write at a time, so a call must finish before the next begins; a receive may
  // run alongside. `text` is held by the coroutine, which keeps the buffer valid while the write
  // is pending.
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
    // Shared with the handler, which may run after this coroutine has ended and its locals are
    // gone.
    auto state = std::make_shared<SendGuard>();
    asio::steady_timer guard(ws.get_executor(), options.send_limit);
    guard.async_wait([this, state](const boost::system::error_code& ec) {
      // An error here means the timer was cancelled because the write ended in time.
      if (ec) return;
      std::lock_guard lock(state->m);
      if (state->finished) return;
      state->timed_out = true;
      abort();
    });
    auto [ec, n] = co_await ws.async_write(asio::buffer(text), tuple_awaitable);
    // Cancelling does not take back a handler that is already queued; setting `finished` under the
    // lock is what stops that one.
    guard.cancel();
    bool timed_out = false;
    {
      std::lock_guard lock(state->m);
      state->finished = true;
      timed_out = state->timed_out;
    }
    // Tested before `ec`, because the abort makes the write fail with an error that would hide the
    // real cause. It also counts if the write finished just as the limit struck: the socket is
    // closed by then.
    if (timed_out) {
      co_return Error(
          "the hub took no data for " + std::to_string(options.send_limit.count() / 1000) + " s",
          ErrorKind::TimedOut)
          .context("WebSocket send failed");
    }
    if (ec) co_return io_error(ec, "WebSocket send failed");
    co_return Status{};
  }

  // Gives the next text message. An orderly close and a plain end of the stream come back as
  // messages of their own kind, not as errors, so a caller must check the kind before using the
  // text.
  Task<Result<WebSocketMessage>> receive() override {
    for (;;) {
      // The buffer is reused, and a read appends to it; without clearing, a message would start
      // with the previous one.
      buffer.clear();
      // Completes with one whole message, its fragments joined. Beast deals with pings and pongs
      // inside the read, so a receive has to be pending for them to be handled.
      auto [ec, n] = co_await ws.async_read(buffer, tuple_awaitable);
      if (ec == websocket::error::closed) {
        WebSocketMessage m{WebSocketMessage::Kind::Close, {}, {}};
        if (auto d = describe_close(ws.reason()); !d.empty()) m.close_frame = std::move(d);
        co_return m;
      }
      // The peer went away without a close frame; over TLS this shows as a truncated stream.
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
      if (ec) co_return io_error(ec, "WebSocket receive failed");
      // Binary messages are skipped and the wait goes on.
      if (!ws.got_text()) continue;
      co_return WebSocketMessage{
          WebSocketMessage::Kind::Text, beast::buffers_to_string(buffer.data()), {}};
    }
  }

  Task<Status> close() override {
    // A peer that never answers the close frame must not hold the caller.
    beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(5));
    // An empty reason sends a close frame without a code.
    auto [ec] = co_await ws.async_close(websocket::close_reason{}, tuple_awaitable);
    if (ec) co_return io_error(ec, "WebSocket close failed");
    co_return Status{};
  }

  // Ends the connection at once, with no close frame and no TLS goodbye. Pending reads and writes
  // then complete with an error, which is how the limit in send_text takes hold. Errors are
  // ignored, since the socket may already be closed.
  void abort() override {
    boost::system::error_code ec;
    beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(ws).socket().close(ec);
  }
};

}  // namespace

Task<Result<WebSocketConnection>> WebSocketConnection::connect(std::string url,
                                                               WebSocketOptions options) {
  VRR_CO_TRY(WsTarget t, parse_ws_url(url));
  // The proxy rules of the HTTP client, with the scheme the connection takes.
  Url as_http;
  as_http.scheme = t.secure ? "https" : "http";
  as_http.host = t.host;
  // Cannot throw or lose digits: parse_ws_url has checked that the port is a whole number from 1
  // to 65535.
  as_http.port = static_cast<std::uint16_t>(std::stoul(t.port));
  as_http.target = t.target;
  VRR_CO_TRY(std::optional<Proxy> proxy,
             proxy_for(as_http, [](std::string_view name) { return get_env(name); }));

  auto ex = co_await asio::this_coro::executor;
  beast::tcp_stream stream(ex);
  // Sets a fixed point in time, not a fresh allowance per step, so connecting, the TLS handshake
  // and the upgrade share it.
  stream.expires_after(options.connect_limit);
  detail::Deadline deadline;
  deadline.limit = options.connect_limit;
  // The same moment in the form open_tunnel takes.
  deadline.at = detail::Clock::now() + options.connect_limit;

  // With a proxy only the proxy's name is resolved here; the target's name goes to the proxy in
  // the CONNECT request.
  const std::string connect_host = proxy ? proxy->host : t.host;
  const std::string connect_port = proxy ? std::to_string(proxy->port) : t.port;
  tcp::resolver resolver(ex);
  auto [rec, endpoints] =
      co_await resolver.async_resolve(connect_host, connect_port, tuple_awaitable);
  if (rec) co_return io_error(rec, fmt::format("cannot resolve {}", connect_host));
  auto [cec, ep] = co_await stream.async_connect(endpoints, tuple_awaitable);
  if (cec) {
    co_return io_error(cec, proxy
                                ? fmt::format("cannot connect to the proxy {}", proxy->authority())
                                : fmt::format("cannot connect to {}:{}", t.host, t.port));
  }
  // Done before the tunnel is opened, so it covers the proxied connection too.
  tune_socket(stream.socket(), options);
  if (proxy) {
    auto tunnel =
        co_await detail::open_tunnel(stream, as_http, *proxy, deadline, "vontari-ro-rirado");
    if (!tunnel) co_return std::move(tunnel).error();
    // Puts the connect deadline back on the stream for the TLS and upgrade steps, whatever timer
    // the tunnel left there.
    stream.expires_at(*deadline.at);
  }

  // The port is written even when it is the default, unlike in Url::host_header: host "h" under
  // wss gives "h:443".
  std::string host_header =
      (t.host.find(':') != std::string::npos ? "[" + t.host + "]" : t.host) + ":" + t.port;

  if (!t.secure) {
    auto impl = std::make_shared<StreamImpl<beast::tcp_stream>>(std::move(stream));
    // Must come before upgrade, which reads its limits from here.
    impl->options = options;
    if (auto st = co_await impl->upgrade(host_header, t.target); !st)
      co_return std::move(st).error();
    co_return WebSocketConnection(impl);
  }

  // The HTTP client's TLS settings: verification on, TLS 1.2 at least, the name checked.
  auto ctx = detail::make_client_tls_context(options.extra_ca_file);
  if (!ctx) co_return std::move(ctx).error();
  using TlsStream = beast::ssl_stream<beast::tcp_stream>;
  auto impl = std::make_shared<StreamImpl<TlsStream>>(std::move(stream), **ctx);
  // The stream refers to this context without sharing ownership as far as this class relies on, so
  // the copy is kept beside it.
  impl->tls = *ctx;
  impl->options = options;
  SSL* ssl_handle = impl->ws.next_layer().native_handle();
  // The name checked is the target's even behind a proxy, since TLS runs through the tunnel to the
  // target itself.
  if (auto st = detail::expect_tls_peer(ssl_handle, t.host); !st) co_return std::move(st).error();
  auto [hec] =
      co_await impl->ws.next_layer().async_handshake(ssl::stream_base::client, tuple_awaitable);
  if (hec) {
    long verify = SSL_get_verify_result(ssl_handle);
    // A certificate problem is reported by its own text; other handshake failures go through
    // io_error, which can mark them as timeouts.
    if (verify != X509_V_OK) {
      co_return Error(std::string("certificate verify failed: ") +
                      X509_verify_cert_error_string(verify))
          .context("TLS handshake failed");
    }
    co_return io_error(hec, "TLS handshake failed");
  }
  if (auto st = co_await impl->upgrade(host_header, t.target); !st) co_return std::move(st).error();
  co_return WebSocketConnection(impl);
}

// The coroutine works on the implementation through a plain pointer, so the connection has to stay
// alive until the task has ended. The same holds for receive and close.
Task<Status> WebSocketConnection::send_text(std::string text) {
  return impl_->send_text(std::move(text));
}
Task<Result<WebSocketMessage>> WebSocketConnection::receive() {
  return impl_->receive();
}
Task<Status> WebSocketConnection::close() {
  return impl_->close();
}
// Not a coroutine: the socket is closed when this returns, though the operations it interrupts
// complete later.
void WebSocketConnection::abort() {
  impl_->abort();
}

}  // namespace vrr::http
