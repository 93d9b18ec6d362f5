#pragma once
// What the client's pieces share: the deadline of one exchange, what arrived before the body,
// where the body goes, and the client's own state with the steps of an exchange. Free of Asio
// and Beast, so the parts that only decide things stay cheap to compile; the wire-level
// declarations are in wire.hpp.

#include "http/client.hpp"
#include "http/proxy.hpp"
#include "http/url.hpp"

#include <boost/system/error_code.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace boost::asio::ssl {
class context;
}

#define VRR_CO_CHECK(expr)                                                \
  do {                                                                    \
    auto vrr_check_status = (expr);                                       \
    if (!vrr_check_status) co_return std::move(vrr_check_status).error(); \
  } while (false)

namespace vrr::http {

namespace detail {

using Clock = std::chrono::steady_clock;

// Ends the message of an error met when the connection broke while a body was being read.
inline constexpr std::string_view kBrokenBody = "broken while reading the response body";

// One limit from connect to the last body byte, across redirects.
struct Deadline {
  std::optional<Clock::time_point> at;
  std::chrono::milliseconds limit{0};

  bool expired() const { return at && Clock::now() >= *at; }
};

Deadline deadline_for(const Request& request, const ClientOptions& options);

// What the server sent before the body.
struct Head {
  unsigned status = 0;
  std::string reason;
  Headers headers;
  std::optional<std::uint64_t> content_length;

  std::optional<std::string> header(std::string_view name) const;
};

// Receives the response: decides after the head whether the body is wanted, then takes it
// piece by piece.
class BodySink {
 public:
  virtual ~BodySink() = default;
  virtual Result<bool> on_head(const Head& head) = 0;
  virtual Status on_data(const char* data, std::size_t size) = 0;
};

// A transport failure: the readable message on top, the library's error as the cause (of
// `kind`, unless it is a time-out or a cancellation).
Error transport_error(const boost::system::error_code& ec, const Deadline& deadline,
                      const std::string& host, const std::string& what,
                      ErrorKind kind = ErrorKind::Io);

bool has_header(const Headers& headers, std::string_view name);

}  // namespace detail

struct Client::Impl {
  using Head = detail::Head;
  using Deadline = detail::Deadline;
  using BodySink = detail::BodySink;

  ClientOptions options;
  std::optional<Error> init_error;

  std::mutex tls_mutex;
  std::shared_ptr<boost::asio::ssl::context> tls;

  // Built on first use: loading the system store costs a few milliseconds that plain-HTTP
  // clients need not pay.
  Result<std::shared_ptr<boost::asio::ssl::context>> tls_context();

  // One request over a fresh connection (direct, through a proxy, or through a tunnel).
  Task<Result<Head>> exchange(const Request& request, const Url& url, const Deadline& deadline,
                              BodySink& sink);
  // The request and the redirects it leads to; `sink` ends up holding the last hop's sink.
  Task<Result<Head>> follow(Request request, const Deadline& deadline,
                            const std::function<std::unique_ptr<BodySink>()>& make_sink,
                            std::unique_ptr<BodySink>& sink);
};

}  // namespace vrr::http
