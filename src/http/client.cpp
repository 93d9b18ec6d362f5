// The transport: one connection per request (direct, through a proxy, or through a CONNECT
// tunnel), TLS verified against the system store, and a single deadline for the whole
// exchange. Each request runs on its own strand, because Beast streams are not safe to touch
// from two threads of the runtime at once.

#include "http/client.hpp"

#include "http/proxy.hpp"
#include "http/redirect.hpp"
#include "http/url.hpp"
#include "util/env.hpp"
#include "util/strings.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <limits>
#include <mutex>
#include <random>
#include <system_error>

namespace vrr::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

#define VRR_CO_CHECK(expr)                                                \
  do {                                                                    \
    auto vrr_check_status = (expr);                                       \
    if (!vrr_check_status) co_return std::move(vrr_check_status).error(); \
  } while (false)

namespace {

constexpr std::size_t kChunk = 64 * 1024;

struct Deadline {
  std::optional<Clock::time_point> at;
  std::chrono::milliseconds limit{0};

  bool expired() const { return at && Clock::now() >= *at; }
  void apply(beast::tcp_stream& s) const {
    if (at) {
      s.expires_at(*at);
    } else {
      s.expires_never();
    }
  }
};

// What the server sent before the body.
struct Head {
  unsigned status = 0;
  std::string reason;
  Headers headers;
  std::optional<std::uint64_t> content_length;

  std::optional<std::string> header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
      if (iequals_ascii(k, name)) return v;
    }
    return std::nullopt;
  }
};

// Receives the response: decides after the head whether the body is wanted, then takes it
// piece by piece.
class BodySink {
 public:
  virtual ~BodySink() = default;
  virtual Result<bool> on_head(const Head& head) = 0;
  virtual Status on_data(const char* data, std::size_t size) = 0;
};

// A transport failure: the readable message on top, the library's error as the cause.
Error transport_error(const boost::system::error_code& ec, const Deadline& deadline,
                      const std::string& host, const std::string& what) {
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
  return Error(text, ErrorKind::Io).context(what);
}

template <class Stream>
beast::tcp_stream& tcp_layer(Stream& s) {
  return beast::get_lowest_layer(s);
}

bool has_header(const Headers& headers, std::string_view name) {
  for (const auto& h : headers) {
    if (iequals_ascii(h.first, name)) return true;
  }
  return false;
}

bool valid_header_text(std::string_view s) {
  for (char c : s) {
    if (c == '\r' || c == '\n' || c == '\0') return false;
  }
  return true;
}

Status validate(const Request& request) {
  if (request.method.empty() || !valid_header_text(request.method) ||
      request.method.find(' ') != std::string::npos) {
    return Error("Invalid HTTP method \"" + request.method + "\"", ErrorKind::InvalidData);
  }
  for (const auto& [k, v] : request.headers) {
    if (k.empty() || !valid_header_text(k) || k.find(':') != std::string::npos ||
        !valid_header_text(v)) {
      return Error(
          "Invalid HTTP header \"" + k + "\": names and values may not contain line breaks",
          ErrorKind::InvalidData);
    }
  }
  return {};
}

Deadline deadline_for(const Request& request, const ClientOptions& options) {
  Deadline d;
  d.limit = request.timeout.value_or(options.timeout);
  if (d.limit.count() > 0) d.at = Clock::now() + d.limit;
  return d;
}

// The certificate error behind a failed handshake, when verification was the reason.
std::optional<std::string> verify_failure(SSL* ssl) {
  long result = SSL_get_verify_result(ssl);
  if (result == X509_V_OK) return std::nullopt;
  return std::string("certificate verify failed: ") + X509_verify_cert_error_string(result);
}

}  // namespace

struct Client::Impl {
  ClientOptions options;
  std::optional<Error> init_error;

  std::mutex tls_mutex;
  std::shared_ptr<ssl::context> tls;

  // Built on first use: loading the system store costs a few milliseconds that plain-HTTP
  // clients need not pay.
  Result<std::shared_ptr<ssl::context>> tls_context() {
    std::lock_guard lock(tls_mutex);
    if (tls) return tls;
    auto ctx = std::make_shared<ssl::context>(ssl::context::tls_client);
    boost::system::error_code ec;
    ctx->set_default_verify_paths(ec);
    if (ec) {
      return Error::from(ec).context("Could not load the system's trusted certificates");
    }
    if (options.extra_ca_file) {
      ctx->load_verify_file(options.extra_ca_file->string(), ec);
      if (ec) {
        return Error::from(ec).context("Could not load the certificate file " +
                                       options.extra_ca_file->string());
      }
    }
    ctx->set_verify_mode(ssl::verify_peer);
    SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
    tls = ctx;
    return tls;
  }

  Task<Result<std::vector<tcp::endpoint>>> resolve(const std::string& host, std::uint16_t port,
                                                   const Deadline& deadline);
  Task<Status> open_tunnel(beast::tcp_stream& stream, const Url& url, const Proxy& proxy,
                           const Deadline& deadline);
  Task<Result<Head>> exchange(const Request& request, const Url& url, const Deadline& deadline,
                              BodySink& sink);
  template <class Stream>
  Task<Result<Head>> talk(Stream& stream, const Request& request, const Url& url,
                          const std::optional<Proxy>& proxy, const Deadline& deadline,
                          BodySink& sink);
  Task<Result<Head>> follow(Request request, const Deadline& deadline,
                            const std::function<std::unique_ptr<BodySink>()>& make_sink,
                            std::unique_ptr<BodySink>& sink);
};

Task<Result<std::vector<tcp::endpoint>>> Client::Impl::resolve(const std::string& host,
                                                               std::uint16_t port,
                                                               const Deadline& deadline) {
  boost::system::error_code ec;
  auto address = asio::ip::make_address(host, ec);
  if (!ec) co_return std::vector<tcp::endpoint>{tcp::endpoint(address, port)};

  auto ex = co_await asio::this_coro::executor;
  auto resolver = std::make_shared<tcp::resolver>(ex);
  // The resolver has no time limit of its own; a timer cancels it. The timer's handler keeps
  // the resolver alive, so it may fire after this frame is gone.
  std::optional<asio::steady_timer> timer;
  if (deadline.at) {
    timer.emplace(ex, *deadline.at);
    timer->async_wait([resolver](const boost::system::error_code& e) {
      if (!e) resolver->cancel();
    });
  }
  auto [rec, results] = co_await resolver->async_resolve(host, std::to_string(port), use_tuple);
  if (timer) timer->cancel();
  if (rec == asio::error::operation_aborted && deadline.expired()) rec = beast::error::timeout;
  if (rec) co_return transport_error(rec, deadline, host, "Could not resolve host " + host);
  std::vector<tcp::endpoint> out;
  for (const auto& r : results) out.push_back(r.endpoint());
  co_return out;
}

Task<Status> Client::Impl::open_tunnel(beast::tcp_stream& stream, const Url& url,
                                       const Proxy& proxy, const Deadline& deadline) {
  bhttp::request<bhttp::empty_body> req{bhttp::verb::connect, url.authority(), 11};
  req.set(bhttp::field::host, url.authority());
  req.set(bhttp::field::user_agent, options.user_agent);
  if (proxy.authorization) req.set(bhttp::field::proxy_authorization, *proxy.authorization);
  deadline.apply(stream);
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
  if (status / 100 != 2) {
    Response r;
    r.status = status;
    r.reason = std::string(parser.get().reason());
    co_return Error("Proxy " + proxy.authority() + " refused the tunnel to " + url.authority() +
                        ": " + r.status_text(),
                    ErrorKind::Io);
  }
  co_return Status{};
}

Task<Result<Head>> Client::Impl::exchange(const Request& request, const Url& url,
                                          const Deadline& deadline, BodySink& sink) {
  VRR_CO_TRY(std::optional<Proxy> proxy,
             proxy_for(url, [](std::string_view name) { return get_env(name); }));
  const std::string& connect_host = proxy ? proxy->host : url.host;
  std::uint16_t connect_port = proxy ? proxy->port : url.port;
  VRR_CO_TRY(auto endpoints, co_await resolve(connect_host, connect_port, deadline));

  auto ex = co_await asio::this_coro::executor;
  beast::tcp_stream stream(ex);
  deadline.apply(stream);
  auto [cec, ep] = co_await stream.async_connect(endpoints, use_tuple);
  if (cec) {
    std::string target = proxy ? "the proxy " + proxy->authority() : url.authority();
    co_return transport_error(cec, deadline, url.host, "Could not connect to " + target);
  }
  stream.socket().set_option(tcp::no_delay(true), cec);

  if (!url.https()) co_return co_await talk(stream, request, url, proxy, deadline, sink);

  if (proxy) VRR_CO_CHECK(co_await open_tunnel(stream, url, *proxy, deadline));
  VRR_CO_TRY(auto ctx, tls_context());
  beast::ssl_stream<beast::tcp_stream> tls_stream(std::move(stream), *ctx);
  SSL* ssl = tls_stream.native_handle();
  boost::system::error_code aec;
  asio::ip::make_address(url.host, aec);
  bool is_address = !aec;
  // SNI carries names only; the certificate must name the host (or the address).
  if (!is_address) SSL_set_tlsext_host_name(ssl, url.host.c_str());
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  int set_ok = is_address ? X509_VERIFY_PARAM_set1_ip_asc(param, url.host.c_str())
                          : X509_VERIFY_PARAM_set1_host(param, url.host.c_str(), 0);
  if (set_ok != 1) {
    co_return Error("Cannot verify the host name " + url.host, ErrorKind::InvalidData);
  }
  deadline.apply(tcp_layer(tls_stream));
  auto [hec] = co_await tls_stream.async_handshake(ssl::stream_base::client, use_tuple);
  if (hec) {
    std::string what = "TLS handshake with " + url.authority() + " failed";
    if (auto verify = verify_failure(ssl)) co_return Error(*verify, ErrorKind::Io).context(what);
    co_return transport_error(hec, deadline, url.host, what);
  }
  co_return co_await talk(tls_stream, request, url, proxy, deadline, sink);
}

template <class Stream>
Task<Result<Head>> Client::Impl::talk(Stream& stream, const Request& request, const Url& url,
                                      const std::optional<Proxy>& proxy, const Deadline& deadline,
                                      BodySink& sink) {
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
  if (!has_header(request.headers, "User-Agent"))
    msg.set(bhttp::field::user_agent, options.user_agent);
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

  deadline.apply(tcp_layer(stream));
  auto [wec, wn] = co_await bhttp::async_write(stream, msg, use_tuple);
  if (wec) {
    co_return transport_error(wec, deadline, url.host,
                              "Could not send the request to " + url.authority());
  }

  beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::buffer_body> parser;
  parser.header_limit(64 * 1024);
  parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  if (verb == bhttp::verb::head) parser.skip(true);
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
    if (rec == ssl::error::stream_truncated && parser.need_eof()) {
      boost::system::error_code eof_ec;
      parser.put_eof(eof_ec);
      if (!eof_ec) break;
    }
    co_return transport_error(
        rec, deadline, url.host,
        "Connection to " + url.authority() + " broken while reading the response body");
  }
  co_return head;
}

Task<Result<Head>> Client::Impl::follow(Request request, const Deadline& deadline,
                                        const std::function<std::unique_ptr<BodySink>()>& make_sink,
                                        std::unique_ptr<BodySink>& sink) {
  VRR_CO_CHECK(validate(request));
  for (int hop = 0;; ++hop) {
    VRR_CO_TRY(Url url, parse_url(request.url));
    sink = make_sink();
    // A redirect's own body is never read.
    struct RedirectAware : BodySink {
      BodySink& inner;
      bool follow;
      explicit RedirectAware(BodySink& i, bool f) : inner(i), follow(f) {}
      Result<bool> on_head(const Head& head) override {
        if (follow && is_redirect_status(head.status) && head.header("Location")) return false;
        return inner.on_head(head);
      }
      Status on_data(const char* d, std::size_t n) override { return inner.on_data(d, n); }
    } wrapper(*sink, options.max_redirects > 0);
    VRR_CO_TRY(Head head, co_await exchange(request, url, deadline, wrapper));
    if (options.max_redirects <= 0 || !is_redirect_status(head.status)) co_return head;
    auto location = head.header("Location");
    auto next = redirect_request(request, url, head.status, location);
    if (!next) {
      // Not followable after all: answer with the redirect itself (its body was skipped).
      VRR_CO_TRY(bool unused, sink->on_head(head));
      (void)unused;
      co_return head;
    }
    if (hop >= options.max_redirects) {
      co_return Error("Too many redirects (more than " + std::to_string(options.max_redirects) +
                          ") starting from " + url.text(),
                      ErrorKind::Io);
    }
    request = std::move(*next);
  }
}

// ---- Client --------------------------------------------------------------------------------

Client::Client(ClientOptions options) : impl_(std::make_shared<Impl>()) {
  impl_->options = std::move(options);
  if (impl_->options.extra_ca_file) {
    auto ctx = impl_->tls_context();
    if (!ctx)
      impl_->init_error = std::move(ctx).error().context("Could not create the HTTP client");
  }
}

Result<Client> Client::create(ClientOptions options) {
  Client client(std::move(options));
  if (client.impl_->init_error) return *client.impl_->init_error;
  return client;
}

Client::~Client() = default;
Client::Client(const Client&) = default;
Client& Client::operator=(const Client&) = default;

const ClientOptions& Client::options() const {
  return impl_->options;
}

namespace {

class MemorySink final : public BodySink {
 public:
  explicit MemorySink(std::uint64_t limit) : limit_(limit) {}
  Result<bool> on_head(const Head& head) override {
    head_seen = true;
    if (head.content_length && *head.content_length > limit_) {
      return Error("Response body of " + std::to_string(*head.content_length) +
                       " bytes exceeds the limit of " + std::to_string(limit_) + " bytes",
                   ErrorKind::InvalidData);
    }
    if (head.content_length) body.reserve(*head.content_length);
    return true;
  }
  Status on_data(const char* data, std::size_t size) override {
    if (body.size() + size > limit_) {
      return Error("Response body exceeds the limit of " + std::to_string(limit_) + " bytes",
                   ErrorKind::InvalidData);
    }
    body.append(data, size);
    return {};
  }
  std::string body;
  bool head_seen = false;

 private:
  std::uint64_t limit_;
};

constexpr std::string_view kBodyReadFailure = "Could not read the response body";

// Writes into a temporary file beside the destination and renames it over the destination
// only when everything arrived; anything else removes the temporary file.
class FileSink final : public BodySink {
 public:
  FileSink(std::filesystem::path destination, std::uint64_t limit)
      : destination_(std::move(destination)), limit_(limit) {}
  ~FileSink() override { discard(); }

  Result<bool> on_head(const Head& head) override {
    if (head.status < 200 || head.status > 299) {
      Response r;
      r.status = head.status;
      r.reason = head.reason;
      return Error(r.status_text(), ErrorKind::Http);
    }
    if (head.content_length && *head.content_length > limit_) {
      return Error("File exceeds max allowed size of " + std::to_string(limit_) + " bytes (" +
                       std::to_string(*head.content_length) + " bytes)",
                   ErrorKind::InvalidData);
    }
    status = head.status;
    reason = head.reason;
    content_type = head.header("Content-Type");
    thread_local std::mt19937_64 rng{std::random_device{}()};
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".part-%016llx", static_cast<unsigned long long>(rng()));
    temp_ = destination_;
    temp_ += suffix;
    file_ = std::fopen(temp_.c_str(), "wb");
    if (file_ == nullptr) {
      return Error::from(std::error_code(errno, std::generic_category()))
          .context("Could not create " + temp_.string());
    }
    return true;
  }

  Status on_data(const char* data, std::size_t size) override {
    if (bytes + size > limit_) {
      return Error(
          "File download exceeded max allowed size of " + std::to_string(limit_) + " bytes",
          ErrorKind::InvalidData);
    }
    if (std::fwrite(data, 1, size, file_) != size) {
      return Error::from(std::error_code(errno, std::generic_category()))
          .context("Could not write " + temp_.string());
    }
    bytes += size;
    return {};
  }

  Status commit() {
    if (file_ == nullptr) return Error("No download in progress", ErrorKind::Io);
    int flush_failed = std::fflush(file_);
    int close_failed = std::fclose(file_);
    file_ = nullptr;
    if (flush_failed != 0 || close_failed != 0) {
      return Error::from(std::error_code(errno, std::generic_category()))
          .context("Could not write " + temp_.string());
    }
    std::error_code ec;
    std::filesystem::rename(temp_, destination_, ec);
    if (ec) return Error::from(ec).context("Could not create " + destination_.string());
    temp_.clear();
    return {};
  }

  unsigned status = 0;
  std::string reason;
  std::optional<std::string> content_type;
  std::uint64_t bytes = 0;

 private:
  void discard() {
    if (file_ != nullptr) {
      std::fclose(file_);
      file_ = nullptr;
    }
    if (!temp_.empty()) {
      std::error_code ignored;
      std::filesystem::remove(temp_, ignored);
      temp_.clear();
    }
  }

  std::filesystem::path destination_;
  std::uint64_t limit_;
  std::filesystem::path temp_;
  std::FILE* file_ = nullptr;
};

// Runs `task` on a strand of the caller's executor and resumes the caller with its result.
template <class T>
Task<Result<T>> on_strand(Task<Result<T>> task) {
  // co_spawn wants a default-constructible result.
  auto wrap = [](Task<Result<T>> t) -> Task<std::optional<Result<T>>> {
    co_return co_await std::move(t);
  };
  auto ex = co_await asio::this_coro::executor;
  auto r =
      co_await asio::co_spawn(asio::make_strand(ex), wrap(std::move(task)), asio::use_awaitable);
  co_return std::move(*r);
}

// Turns exceptions (a cancelled coroutine is resumed with one) into error values.
template <class T>
Result<T> from_exception(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const boost::system::system_error& se) {
    if (se.code() == asio::error::operation_aborted) {
      return Error("operation cancelled", ErrorKind::Cancelled).context("Request was cancelled");
    }
    return Error::from(se.code()).context("HTTP request failed");
  } catch (const std::exception& ex) {
    return Error(ex.what(), ErrorKind::Other).context("HTTP request failed");
  }
}

}  // namespace

bool is_body_read_error(const Error& error) {
  return error.message() == kBodyReadFailure;
}

Task<Result<Response>> Client::send(Request request) {
  auto impl = impl_;
  auto run = [impl](Request request) -> Task<Result<Response>> {
    if (impl->init_error) co_return *impl->init_error;
    std::uint64_t limit = request.max_body_bytes.value_or(impl->options.max_body_bytes);
    Deadline deadline = deadline_for(request, impl->options);
    std::unique_ptr<BodySink> sink;
    std::exception_ptr failure;
    try {
      auto head = co_await impl->follow(
          std::move(request), deadline, [limit] { return std::make_unique<MemorySink>(limit); },
          sink);
      if (!head) {
        if (sink && static_cast<MemorySink&>(*sink).head_seen) {
          co_return std::move(head).error().context(std::string(kBodyReadFailure));
        }
        co_return std::move(head).error();
      }
      Response r;
      r.status = head->status;
      r.reason = head->reason;
      r.headers = std::move(head->headers);
      r.body = std::move(static_cast<MemorySink&>(*sink).body);
      co_return r;
    } catch (...) {
      failure = std::current_exception();
    }
    co_return from_exception<Response>(failure);
  };
  co_return co_await on_strand(run(std::move(request)));
}

Task<Result<DownloadResult>> Client::download(Request request, std::filesystem::path destination,
                                              std::uint64_t max_bytes) {
  auto impl = impl_;
  auto run = [impl](Request request, std::filesystem::path destination,
                    std::uint64_t max_bytes) -> Task<Result<DownloadResult>> {
    if (impl->init_error) co_return *impl->init_error;
    Deadline deadline = deadline_for(request, impl->options);
    std::unique_ptr<BodySink> sink;
    std::exception_ptr failure;
    try {
      auto head = co_await impl->follow(
          std::move(request), deadline,
          [&] { return std::make_unique<FileSink>(destination, max_bytes); }, sink);
      if (!head) co_return std::move(head).error();
      auto& file = static_cast<FileSink&>(*sink);
      VRR_CO_CHECK(file.commit());
      DownloadResult r;
      r.status = file.status;
      r.reason = file.reason;
      r.bytes = file.bytes;
      r.content_type = file.content_type;
      co_return r;
    } catch (...) {
      failure = std::current_exception();
    }
    co_return from_exception<DownloadResult>(failure);
  };
  co_return co_await on_strand(run(std::move(request), std::move(destination), max_bytes));
}

}  // namespace vrr::http
