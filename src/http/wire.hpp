#pragma once
// The exchange on an open connection, for plain TCP and for TLS: writing the request and
// reading the response. Only connection.cpp (plain) and tls.cpp (TLS) include this, each
// instantiating it for its own stream kind: Beast's HTTP machinery is what makes this code
// slow to compile, so the two kinds are kept in separate translation units.

#include "http/exchange.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vrr::http::detail {

namespace beast = boost::beast;
namespace bhttp = beast::http;

using PlainStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

inline constexpr auto use_tuple = boost::asio::as_tuple(boost::asio::use_awaitable);
inline constexpr std::size_t kChunk = 64 * 1024;

inline void apply_deadline(const Deadline& deadline, PlainStream& s) {
  if (deadline.at) {
    s.expires_at(*deadline.at);
  } else {
    s.expires_never();
  }
}
inline void apply_deadline(const Deadline& deadline, TlsStream& s) {
  apply_deadline(deadline, beast::get_lowest_layer(s));
}

// The request line, headers and body, with "Connection: close" (one request per connection).
inline bhttp::request<bhttp::string_body> build_message(const Request& request, const Url& url,
                                                        const std::optional<Proxy>& proxy,
                                                        const std::string& user_agent) {
  bhttp::request<bhttp::string_body> msg;
  msg.version(11);
  bhttp::verb verb = bhttp::string_to_verb(request.method);
  if (verb != bhttp::verb::unknown) {
    msg.method(verb);
  } else {
    msg.method_string(request.method);
  }
  // A plain-HTTP proxy wants the absolute URL; a tunnel or a direct line the path.
  msg.target(proxy && !url.https() ? url.text() : url.target);
  msg.set(bhttp::field::host, url.host_header());
  for (const auto& [k, v] : request.headers) msg.insert(k, v);
  if (!has_header(request.headers, "User-Agent")) msg.set(bhttp::field::user_agent, user_agent);
  if (!has_header(request.headers, "Accept")) msg.set(bhttp::field::accept, "*/*");
  if (proxy && !url.https() && proxy->authorization) {
    msg.set(bhttp::field::proxy_authorization, *proxy->authorization);
  }
  msg.set(bhttp::field::connection, "close");
  msg.body() = request.body;
  if (!request.body.empty() || verb == bhttp::verb::post || verb == bhttp::verb::put ||
      verb == bhttp::verb::patch) {
    msg.prepare_payload();
  }
  return msg;
}

// Writes the request.
template <class Stream>
Task<Status> write_request(Stream& stream, const Request& request, const Url& url,
                           const std::optional<Proxy>& proxy, const Deadline& deadline,
                           const std::string& user_agent) {
  auto msg = build_message(request, url, proxy, user_agent);
  apply_deadline(deadline, stream);
  auto [wec, wn] = co_await bhttp::async_write(stream, msg, use_tuple);
  if (wec) {
    co_return transport_error(wec, deadline, url.host,
                              "Could not send the request to " + url.authority());
  }
  co_return Status{};
}

// The head, then the body into `sink` when it wants it.
template <class Stream>
Task<Result<Head>> read_response(Stream& stream, const Request& request, const Url& url,
                                 const Deadline& deadline, BodySink& sink) {
  apply_deadline(deadline, stream);
  beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::buffer_body> parser;
  parser.header_limit(64 * 1024);
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  if (bhttp::string_to_verb(request.method) == bhttp::verb::head) parser.skip(true);
  auto [hec, hn] = co_await bhttp::async_read_header(stream, buffer, parser, use_tuple);
  if (hec) {
    co_return transport_error(hec, deadline, url.host,
                              "Could not read the response from " + url.authority());
  }
  Head head;
  head.status = parser.get().result_int();
  head.reason = std::string(parser.get().reason());
  if (head.reason.empty()) head.reason = standard_reason(head.status);
  for (const auto& field : parser.get()) {
    head.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  if (auto len = parser.content_length()) head.content_length = *len;
  VRR_CO_TRY(bool want_body, sink.on_head(head));
  if (!want_body) co_return head;

  std::vector<char> chunk(kChunk);
  while (!parser.is_done()) {
    parser.get().body().data = chunk.data();
    parser.get().body().size = chunk.size();
    auto [rec, rn] = co_await bhttp::async_read(stream, buffer, parser, use_tuple);
    if (rec == bhttp::error::need_buffer) rec = {};
    std::size_t got = chunk.size() - parser.get().body().size;
    if (got > 0) VRR_CO_CHECK(sink.on_data(chunk.data(), got));
    if (!rec) continue;
    // A TLS peer that closes without close_notify ends a body delimited by the connection's
    // end as well as a plain TCP close does.
    if (rec == boost::asio::ssl::error::stream_truncated && parser.need_eof()) {
      boost::system::error_code eof_ec;
      parser.put_eof(eof_ec);
      if (!eof_ec) break;
    }
    co_return transport_error(
        rec, deadline, url.host,
        "Connection to " + url.authority() + " " + std::string(kBrokenBody));
  }
  co_return head;
}

// The client's TLS settings, shared by HTTPS and the WebSocket: the system's trusted
// certificates (plus `extra_ca_file`), peer verification, TLS 1.2 at least.
Result<std::shared_ptr<boost::asio::ssl::context>> make_client_tls_context(
    const std::optional<std::filesystem::path>& extra_ca_file);

// Names the server for SNI and makes the handshake check that the certificate is for `host`
// (a name, no partial wildcards, or an address).
Status expect_tls_peer(SSL* ssl, const std::string& host);

// A CONNECT tunnel through `proxy` to `url`'s host and port on the connected `stream`.
Task<Status> open_tunnel(PlainStream& stream, const Url& url, const Proxy& proxy,
                         const Deadline& deadline, const std::string& user_agent);

// The TLS handshake on a connected stream (the host name checked against the certificate),
// then the exchange over it.
Task<Result<Head>> exchange_over_tls(PlainStream stream, boost::asio::ssl::context& tls,
                                     const Request& request, const Url& url,
                                     const std::optional<Proxy>& proxy, const Deadline& deadline,
                                     const std::string& user_agent, BodySink& sink);

}  // namespace vrr::http::detail
