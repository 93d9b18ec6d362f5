// The client's public face: requests and downloads, each on its own strand (Beast streams are
// not safe to touch from two threads of the runtime at once), with redirects followed and
// exceptions turned into error values. The connection itself is in connection.cpp.

#include "http/client.hpp"

#include "http/body_sinks.hpp"
#include "http/exchange.hpp"
#include "http/redirect.hpp"
#include "http/url.hpp"
#include "util/strings.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

namespace vrr::http {

namespace asio = boost::asio;
using detail::BodySink;
using detail::Deadline;
using detail::Head;

namespace detail {

// The clock starts here, so one time point covers all hops of the request. A limit of zero or less
// leaves `at` empty and expired() false; a request timeout of 0 thus lifts a client limit of 30
// 000 ms.
Deadline deadline_for(const Request& request, const ClientOptions& options) {
  Deadline d;
  d.limit = request.timeout.value_or(options.timeout);
  if (d.limit.count() > 0) d.at = Clock::now() + d.limit;
  return d;
}

}  // namespace detail

namespace {

// A line break would end the header line early, and the rest of the text would be read as a new
// header or as the body. Empty text passes, so validate() tests for that itself.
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
    // A name ends at the first colon on the wire, so it may hold none; a value may. The error
    // quotes just the name, as a value can be a token.
    if (k.empty() || !valid_header_text(k) || k.find(':') != std::string::npos ||
        !valid_header_text(v)) {
      return Error(
          "Invalid HTTP header \"" + k + "\": names and values may not contain line breaks",
          ErrorKind::InvalidData);
    }
  }
  return {};
}

// Runs `task` on a strand of the caller's executor and resumes the caller with its result.
template <class T>
Task<Result<T>> on_strand(Task<Result<T>> task) {
  // co_spawn wants a default-constructible result.
  auto wrap = [](Task<Result<T>> t) -> Task<std::optional<Result<T>>> {
    co_return co_await std::move(t);
  };
  auto ex = co_await asio::this_coro::executor;
  // The task is lazy: nothing of it runs until wrap() awaits it on the new strand, so the stream
  // and resolver made inside take the strand as their executor.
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
    // Asio reports a cancelled operation with this code; testing for it first keeps a cancellation
    // from looking like a transport failure.
    if (se.code() == asio::error::operation_aborted) {
      return Error("operation cancelled", ErrorKind::Cancelled).context("Request was cancelled");
    }
    return Error::from(se.code()).context("HTTP request failed");
  } catch (const std::exception& ex) {
    return Error(ex.what(), ErrorKind::Other).context("HTTP request failed");
  }
}

}  // namespace

Task<Result<Head>> Client::Impl::follow(Request request, const Deadline& deadline,
                                        const std::function<std::unique_ptr<BodySink>()>& make_sink,
                                        std::unique_ptr<BodySink>& sink) {
  VRR_CO_CHECK(validate(request));
  for (int hop = 0;; ++hop) {
    // Parsing comes before the sink is made, so a bad first URL returns with `sink` still null,
    // which send() tests for.
    VRR_CO_TRY(Url url, parse_url(request.url));
    sink = make_sink();
    // A redirect's own body is never read.
    struct RedirectAware : BodySink {
      BodySink& inner;
      bool follow;
      explicit RedirectAware(BodySink& i, bool f) : inner(i), follow(f) {}
      Result<bool> on_head(const Head& head) override {
        // False declines the body, and the inner sink is not told about the redirect. A redirect
        // status without Location goes to it like any other response.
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
      // The caller's check still sees a redirect that is not followed, so it can say why.
      if (options.redirect_check && location) {
        // Location may be relative, so it is resolved against the current URL before the callback
        // sees it; if that fails, the check is skipped.
        if (auto target = resolve_reference(url, trim(*location))) {
          VRR_CO_CHECK(options.redirect_check(url.text(), target->text()));
        }
      }
      // Not followable after all: answer with the redirect itself (its body was skipped).
      VRR_CO_TRY(bool unused, sink->on_head(head));
      (void)unused;
      co_return head;
    }
    // `hop` counts redirects already followed. With a maximum of 5, hops 0 to 4 may go on and a
    // redirect answered at hop 5 fails, after six requests; the callback is not asked about that
    // one.
    if (hop >= options.max_redirects) {
      co_return Error("Too many redirects (more than " + std::to_string(options.max_redirects) +
                          ") starting from " + url.text(),
                      ErrorKind::Io);
    }
    // Asked before the next request goes out, so a refused target is not contacted.
    if (options.redirect_check) VRR_CO_CHECK(options.redirect_check(url.text(), next->url));
    request = std::move(*next);
  }
}

// ---- Client --------------------------------------------------------------------------------

Client::Client(ClientOptions options) : impl_(std::make_shared<Impl>()) {
  impl_->options = std::move(options);
  // Without an extra CA file the context waits for its first use. A constructor cannot return an
  // error, so it is stored for create() and the requests to hand out.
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
// Copies share the whole Impl, options and stored error included. Declaring the copy operations
// leaves the class without moves, so std::move on a client copies the pointer and the source stays
// usable.
Client::Client(const Client&) = default;
Client& Client::operator=(const Client&) = default;

const ClientOptions& Client::options() const {
  return impl_->options;
}

bool is_body_read_error(const Error& error) {
  // Compares with the context send() adds last, so ask before putting another context on top.
  return error.message() == detail::kBodyReadFailure;
}

Task<Result<Response>> Client::send(Request request) {
  using detail::MemorySink;
  // Holds the state for the whole request, so the Client may be destroyed once this task has
  // started running.
  auto impl = impl_;
  // The capture lives in `run`, not in the coroutine's frame, so `run` must outlive the task;
  // awaiting the task in this function ensures that. The request is a parameter, which the frame
  // does own.
  auto run = [impl](Request request) -> Task<Result<Response>> {
    if (impl->init_error) co_return *impl->init_error;
    std::uint64_t limit = request.max_body_bytes.value_or(impl->options.max_body_bytes);
    Deadline deadline = detail::deadline_for(request, impl->options);
    std::unique_ptr<BodySink> sink;
    std::exception_ptr failure;
    try {
      auto head = co_await impl->follow(
          std::move(request), deadline, [limit] { return std::make_unique<MemorySink>(limit); },
          sink);
      if (!head) {
        // `sink` is null when the request failed before its first exchange. Once a head was seen,
        // the failure belongs to the body, and the added context is what is_body_read_error()
        // looks for.
        if (sink && static_cast<MemorySink&>(*sink).head_seen) {
          co_return std::move(head).error().context(std::string(detail::kBodyReadFailure));
        }
        co_return std::move(head).error();
      }
      Response r;
      r.status = head->status;
      r.reason = head->reason;
      r.headers = std::move(head->headers);
      // The cast holds because the factory above makes nothing but MemorySink, and follow() cannot
      // succeed without having called it.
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
  using detail::FileSink;
  auto impl = impl_;
  auto run = [impl](Request request, std::filesystem::path destination,
                    std::uint64_t max_bytes) -> Task<Result<DownloadResult>> {
    if (impl->init_error) co_return *impl->init_error;
    Deadline deadline = detail::deadline_for(request, impl->options);
    std::unique_ptr<BodySink> sink;
    std::exception_ptr failure;
    try {
      auto head = co_await impl->follow(
          std::move(request), deadline,
          [&] { return std::make_unique<FileSink>(destination, max_bytes); }, sink);
      if (!head) co_return std::move(head).error();
      auto& file = static_cast<FileSink&>(*sink);
      // Must come after follow() has succeeded: an error returns above without a commit, which
      // leaves an existing destination file as it was.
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
