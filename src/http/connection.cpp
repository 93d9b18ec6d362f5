// The transport: one connection per request (direct, through a proxy, or through a CONNECT
// tunnel) and a single deadline for the whole exchange. Plain-HTTP exchanges finish here; TLS
// ones continue in tls.cpp.

#include "http/wire.hpp"

#include "util/env.hpp"
#include "util/strings.hpp"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <vector>

namespace vrr::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;

namespace detail {

// The first match wins when a field is repeated.
std::optional<std::string> Head::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (iequals_ascii(k, name)) return v;
  }
  return std::nullopt;
}

bool has_header(const Headers& headers, std::string_view name) {
  for (const auto& h : headers) {
    if (iequals_ascii(h.first, name)) return true;
  }
  return false;
}

Error transport_error(const boost::system::error_code& ec, const Deadline& deadline,
                      const std::string& host, const std::string& what, ErrorKind kind) {
  // The deadline is tested before the other codes, because a time-out can surface as another
  // error: once the limit has passed, whatever failed is reported as a time-out, and `kind` is not
  // used.
  if (ec == beast::error::timeout || deadline.expired()) {
    return Error("operation timed out", ErrorKind::TimedOut)
        .context("Request to " + host + " timed out after " +
                 std::to_string(deadline.limit.count()) + " ms");
  }
  if (ec == asio::error::operation_aborted) {
    return Error("operation cancelled", ErrorKind::Cancelled)
        .context("Request to " + host + " was cancelled");
  }
  std::string text = ec.message();
  if (ec == asio::error::eof || ec == bhttp::error::end_of_stream) {
    text = "connection closed by the server";
  } else if (ec == bhttp::error::partial_message) {
    text = "connection closed before the whole body arrived";
  }
  return Error(text, kind).context(what);
}

namespace {

Task<Result<std::vector<tcp::endpoint>>> resolve(const std::string& host, std::uint16_t port,
                                                 const Deadline& deadline) {
  boost::system::error_code ec;
  auto address = asio::ip::make_address(host, ec);
  // A literal IP address needs no lookup and gives exactly one endpoint.
  if (!ec) co_return std::vector<tcp::endpoint>{tcp::endpoint(address, port)};

  auto ex = co_await asio::this_coro::executor;
  auto resolver = std::make_shared<tcp::resolver>(ex);
  // The resolver has no time limit of its own; a timer cancels it. The timer's handler keeps
  // the resolver alive, so it may fire after this frame is gone.
  std::optional<asio::steady_timer> timer;
  if (deadline.at) {
    timer.emplace(ex, *deadline.at);
    timer->async_wait([resolver](const boost::system::error_code& e) {
      // A cancelled timer also calls its handler, with an error; just a real expiry may cancel the
      // resolver.
      if (!e) resolver->cancel();
    });
  }
  auto [rec, results] = co_await resolver->async_resolve(host, std::to_string(port), use_tuple);
  if (timer) timer->cancel();
  // Both the timer above and a cancelling caller end the lookup with operation_aborted; the clock
  // tells them apart.
  if (rec == asio::error::operation_aborted && deadline.expired()) rec = beast::error::timeout;
  // Nothing was sent to anybody yet.
  if (rec) {
    co_return transport_error(rec, deadline, host, "Could not resolve host " + host,
                              ErrorKind::Unavailable);
  }
  std::vector<tcp::endpoint> out;
  // Resolver order is kept, as the connect step tries the endpoints in turn.
  for (const auto& r : results) out.push_back(r.endpoint());
  co_return out;
}

}  // namespace

Task<Status> open_tunnel(PlainStream& stream, const Url& url, const Proxy& proxy,
                         const Deadline& deadline, const std::string& user_agent) {
  // CONNECT takes host and port as its target, not a path; 11 is Beast's spelling of HTTP/1.1.
  bhttp::request<bhttp::empty_body> req{bhttp::verb::connect, url.authority(), 11};
  req.set(bhttp::field::host, url.authority());
  req.set(bhttp::field::user_agent, user_agent);
  if (proxy.authorization) req.set(bhttp::field::proxy_authorization, *proxy.authorization);
  // Set once for the write and the read, so a silent proxy uses up the request's own time.
  apply_deadline(deadline, stream);
  auto [wec, wn] = co_await bhttp::async_write(stream, req, use_tuple);
  if (wec) {
    co_return transport_error(wec, deadline, url.host,
                              "Could not talk to the proxy " + proxy.authority());
  }
  beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::empty_body> parser;
  parser.skip(true);  // a CONNECT answer has no body, whatever its headers say
  auto [rec, rn] = co_await bhttp::async_read(stream, buffer, parser, use_tuple);
  if (rec) {
    co_return transport_error(rec, deadline, url.host,
                              "Could not talk to the proxy " + proxy.authority());
  }
  unsigned status = parser.get().result_int();
  // Any 2xx opens the tunnel: 200 / 100 is 2, while 407 / 100 is 4 and counts as refused.
  if (status / 100 != 2) {
    // Filled in just to borrow status_text() for the message.
    Response r;
    r.status = status;
    r.reason = std::string(parser.get().reason());
    co_return Error("Proxy " + proxy.authority() + " refused the tunnel to " + url.authority() +
                        ": " + r.status_text(),
                    ErrorKind::Io);
  }
  co_return Status{};
}

}  // namespace detail

Task<Result<detail::Head>> Client::Impl::exchange(const Request& request, const Url& url,
                                                  const Deadline& deadline, BodySink& sink) {
  using namespace detail;
  VRR_CO_TRY(std::optional<Proxy> proxy,
             proxy_for(url, [](std::string_view name) { return get_env(name); }));
  const std::string& connect_host = proxy ? proxy->host : url.host;
  std::uint16_t connect_port = proxy ? proxy->port : url.port;
  VRR_CO_TRY(auto endpoints, co_await resolve(connect_host, connect_port, deadline));

  auto ex = co_await asio::this_coro::executor;
  PlainStream stream(ex);
  apply_deadline(deadline, stream);
  auto [cec, ep] = co_await stream.async_connect(endpoints, use_tuple);
  if (cec) {
    std::string target = proxy ? "the proxy " + proxy->authority() : url.authority();
    co_return transport_error(cec, deadline, url.host, "Could not connect to " + target,
                              ErrorKind::Unavailable);
  }
  stream.socket().set_option(tcp::no_delay(true), cec);

  if (!url.https()) {
    ByteStream plain = plain_byte_stream(std::move(stream));
    VRR_CO_CHECK(co_await write_request(plain, request, url, proxy, deadline, options.user_agent));
    co_return co_await read_response(plain, request, url, deadline, sink);
  }

  if (proxy) VRR_CO_CHECK(co_await open_tunnel(stream, url, *proxy, deadline, options.user_agent));
  VRR_CO_TRY(auto ctx, tls_context());
  co_return co_await exchange_over_tls(std::move(stream), *ctx, request, url, proxy, deadline,
                                       options.user_agent, sink);
}

}  // namespace vrr::http
