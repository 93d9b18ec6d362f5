// Writing the request and reading the response, over either kind of connection. Beast's
// HTTP machinery is what makes this slow to compile, so it is instantiated once, here.

#include "http/wire.hpp"

#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include <limits>
#include <vector>

namespace vrr::http::detail {

// Writes the request.
Task<Status> write_request(ByteStream& stream, const Request& request, const Url& url,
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
Task<Result<Head>> read_response(ByteStream& stream, const Request& request, const Url& url,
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
    co_return transport_error(rec, deadline, url.host,
                              "Connection to " + url.authority() + " " + std::string(kBrokenBody));
  }
  co_return head;
}

}  // namespace vrr::http::detail
