#pragma once
// The exchange on an open connection, for plain TCP and for TLS: writing the request and
// reading the response (message_io.cpp, over the one byte stream of both kinds), the TLS
// handshake (tls.cpp) and the CONNECT tunnel (connection.cpp).

#include "http/byte_stream.hpp"
#include "http/exchange.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vrr::http::detail {

namespace beast = boost::beast;
namespace bhttp = beast::http;

using PlainStream = beast::tcp_stream;

inline constexpr auto use_tuple = boost::asio::as_tuple(boost::asio::use_awaitable);
inline constexpr std::size_t kChunk = 64 * 1024;

inline void apply_deadline(const Deadline& deadline, PlainStream& s) {
  if (deadline.at) {
    s.expires_at(*deadline.at);
  } else {
    s.expires_never();
  }
}
inline void apply_deadline(const Deadline& deadline, ByteStream& s) {
  apply_deadline(deadline, s.tcp());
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
Task<Status> write_request(ByteStream& stream, const Request& request, const Url& url,
                           const std::optional<Proxy>& proxy, const Deadline& deadline,
                           const std::string& user_agent);

// The head, then the body into `sink` when it wants it.
Task<Result<Head>> read_response(ByteStream& stream, const Request& request, const Url& url,
                                 const Deadline& deadline, BodySink& sink);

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
