/*
 * Opens a WebSocket connection and hands later calls to the shared state behind it. connect()
 * splits the address, asks the HTTP client's proxy rules for a route, resolves and connects, and
 * tunnels through the proxy if there is one. It then moves the TCP stream into the plain or the
 * TLS opening, whose result becomes the connection. Each step returns its error at once, and one
 * time limit, fixed before the name lookup, is carried through the tunnel to the opening.
 */
#include "http/websocket.hpp"

#include "http/websocket_stream.hpp"
#include "lib_src/fmt.hpp"

#include "http/wire.hpp"
#include "util/env.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>

#include <charconv>

#if defined(__linux__)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace vrr::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;

namespace {

struct WsTarget {
  bool secure = false;
  std::string host;  // without brackets
  std::string port;
  std::string target;  // path and query as given
};

// Splits the address by hand into views of `url` and copies the pieces into the result. On success
// the host is not empty, the port is a number from 1 to 65535 and the target starts with "/".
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
  // User information is dropped, not sent: "user@host:81" continues as "host:81".
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view port;
  // Brackets are handled first because an IPv6 address has colons of its own: "[::1]:8080" gives
  // host "::1" and port "8080", where a search for the last colon would leave the brackets in the
  // host.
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
  // A bare trailing colon, as in "host:", gets the default port too.
  t.port = port.empty() ? (t.secure ? "443" : "80") : std::string(port);
  unsigned n = 0;
  auto [p, ec] = std::from_chars(t.port.data(), t.port.data() + t.port.size(), n);
  // The whole text must be digits: for "80x" parsing stops at the "x" and `p` falls short of the
  // end. This check is also what lets connect() convert the port again without handling a failure.
  if (ec != std::errc() || p != t.port.data() + t.port.size() || n == 0 || n > 65535) {
    return Error("Invalid WebSocket port", ErrorKind::InvalidData);
  }
  // The request needs a path, so nothing becomes "/" and "?a=1" becomes "/?a=1".
  t.target =
      rest.empty() ? "/" : (rest.front() == '?' ? "/" + std::string(rest) : std::string(rest));
  return t;
}

// Needs an open socket, so it runs after the connect. The settings are best effort: a system that
// refuses one still gets a working connection, and the results are ignored.
void tune_socket(tcp::socket& socket, const WebSocketOptions& options) {
  boost::system::error_code ec;
  // Small frames leave at once instead of waiting for earlier data to be acknowledged.
  socket.set_option(tcp::no_delay(true), ec);
#if defined(__linux__)
  // Data the peer's system leaves unacknowledged this long drops the connection.
  unsigned user_timeout = static_cast<unsigned>(options.send_limit.count());
  ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_USER_TIMEOUT, &user_timeout,
               sizeof user_timeout);
#endif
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

}  // namespace

Error detail::ws_io_error(const boost::system::error_code& ec, std::string what) {
  // Beast's own timers, or the system giving up on data the peer never acknowledged.
  const bool timed_out = ec == beast::error::timeout || ec == asio::error::timed_out;
  ErrorKind kind = timed_out ? ErrorKind::TimedOut : ErrorKind::Io;
  return Error(ec.message(), kind).context(std::move(what));
}

// The arguments are taken by value because the coroutine outlives the call expression, and
// references could dangle across its waits.
Task<Result<WebSocketConnection>> WebSocketConnection::connect(std::string url,
                                                               WebSocketOptions options) {
  VRR_CO_TRY(WsTarget t, parse_ws_url(url));
  // The proxy rules of the HTTP client, with the scheme the connection takes.
  Url as_http;
  as_http.scheme = t.secure ? "https" : "http";
  as_http.host = t.host;
  as_http.port = static_cast<std::uint16_t>(std::stoul(t.port));
  as_http.target = t.target;
  VRR_CO_TRY(std::optional<Proxy> proxy,
             proxy_for(as_http, [](std::string_view name) { return get_env(name); }));

  auto ex = co_await asio::this_coro::executor;
  beast::tcp_stream stream(ex);
  // The expiry is a fixed point in time, not a fresh allowance for each step, so a slow name
  // lookup leaves less for the connect. `deadline` holds the same limit in the form open_tunnel
  // takes.
  stream.expires_after(options.connect_limit);
  detail::Deadline deadline;
  deadline.limit = options.connect_limit;
  deadline.at = detail::Clock::now() + options.connect_limit;

  // With a proxy, only the TCP connection goes to the proxy's address; the tunnel, the Host header
  // and the certificate check keep using the target's own name.
  const std::string connect_host = proxy ? proxy->host : t.host;
  const std::string connect_port = proxy ? std::to_string(proxy->port) : t.port;
  tcp::resolver resolver(ex);
  auto [rec, endpoints] =
      co_await resolver.async_resolve(connect_host, connect_port, detail::use_tuple);
  if (rec) co_return detail::ws_io_error(rec, fmt::format("cannot resolve {}", connect_host));
  auto [cec, ep] = co_await stream.async_connect(endpoints, detail::use_tuple);
  if (cec) {
    co_return detail::ws_io_error(
        cec, proxy ? fmt::format("cannot connect to the proxy {}", proxy->authority())
                   : fmt::format("cannot connect to {}:{}", t.host, t.port));
  }
  tune_socket(stream.socket(), options);
  if (proxy) {
    auto tunnel =
        co_await detail::open_tunnel(stream, as_http, *proxy, deadline, "vontari-ro-rirado");
    if (!tunnel) co_return std::move(tunnel).error();
    // Puts the expiry back to the original end, so the tunnel does not extend the limit: with 15 s
    // allowed and 4 s used, 11 s remain.
    stream.expires_at(*deadline.at);
  }

  // The port is included even when it is the default, and IPv6 gets its brackets back: "::1" with
  // port "8080" gives "[::1]:8080".
  std::string host_header =
      (t.host.find(':') != std::string::npos ? "[" + t.host + "]" : t.host) + ":" + t.port;

  if (!t.secure) {
    // Named before the wait: GCC 12 may destroy a temporary task inside co_await twice.
    auto opening =
        detail::open_plain_websocket(std::move(stream), options, std::move(host_header), t.target);
    auto impl = co_await std::move(opening);
    if (!impl) co_return std::move(impl).error();
    co_return WebSocketConnection(std::move(*impl));
  }
  // The HTTP client's TLS settings: verification on, TLS 1.2 at least, the name checked.
  auto ctx = detail::make_client_tls_context(options.extra_ca_file);
  // This context is built for the one connection, not cached as in Client::Impl::tls_context. A
  // store that cannot be loaded ends the attempt here, after the TCP connect but before the TLS
  // opening.
  if (!ctx) co_return std::move(ctx).error();
  auto opening = detail::open_tls_websocket(std::move(stream), *ctx, options, t.host,
                                            std::move(host_header), t.target);
  auto impl = co_await std::move(opening);
  if (!impl) co_return std::move(impl).error();
  co_return WebSocketConnection(std::move(*impl));
}

// Returns the shared state's task directly and is no coroutine itself. Like the other members
// below, it needs a connection that has not been moved from, since moving leaves `impl_` null.
Task<Status> WebSocketConnection::send_text(std::string text) {
  return impl_->send_text(std::move(text));
}
Task<Result<WebSocketMessage>> WebSocketConnection::receive() {
  return impl_->receive();
}
Task<Status> WebSocketConnection::close() {
  return impl_->close();
}
// Returns no task, so it can be called from code that cannot wait, such as a plain callback.
void WebSocketConnection::abort() {
  impl_->abort();
}

}  // namespace vrr::http
