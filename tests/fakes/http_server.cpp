#include "fakes/http_server.hpp"

#include "http/byte_stream.hpp"
#include "util/strings.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <deque>
#include <stdexcept>
#include <thread>

namespace vrr::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using asio::awaitable;
using asio::use_awaitable;
using vrr::http::detail::ByteStream;
using vrr::http::detail::plain_byte_stream;
using vrr::http::detail::tls_byte_stream;
// Makes each awaited operation return its error code as the first tuple element instead of
// throwing, so the coroutines below can close their sockets on failure in ordinary code.
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

namespace {

// The size check must come first: std::equal is given only the start of b and would read past its
// end if a were longer.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values, which a plain char can hold for bytes above
           // 127, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// "+" is a space in a form; "%2B" stays a plus.
std::string form_decode(std::string_view s) {
  // Pluses are replaced before percent-decoding. In the other order an encoded plus would become a
  // space too: "a+b%2Bc" must give "a b+c".
  std::string spaced(s);
  std::replace(spaced.begin(), spaced.end(), '+', ' ');
  return percent_decode(spaced);
}

// Names match case-sensitively, unlike header names, and the first of several equal names wins.
std::optional<std::string> find_field(const std::vector<std::pair<std::string, std::string>>& v,
                                      std::string_view name) {
  for (const auto& [k, val] : v) {
    if (k == name) return val;
  }
  return std::nullopt;
}

// The value of `key` in a header parameter list such as `form-data; name="a"; filename=b`.
std::optional<std::string> header_param(std::string_view value, std::string_view key) {
  // Each round first jumps past a semicolon, so the leading value (such as form-data) is never
  // taken for a parameter. With no semicolon left, the key is absent.
  std::size_t pos = 0;
  while (pos < value.size()) {
    std::size_t semi = value.find(';', pos);
    if (semi == std::string_view::npos) return std::nullopt;
    pos = semi + 1;
    while (pos < value.size() && value[pos] == ' ') ++pos;
    std::size_t eq = value.find('=', pos);
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view k = value.substr(pos, eq - pos);
    std::size_t vstart = eq + 1;
    std::string v;
    if (vstart < value.size() && value[vstart] == '"') {
      // A quoted value runs to the next quote mark, so it may contain semicolons. Without a
      // closing quote it takes the rest of the text, and pos then lies past the end, which
      // finishes the loop.
      std::size_t end = value.find('"', vstart + 1);
      if (end == std::string_view::npos) end = value.size();
      v = std::string(value.substr(vstart + 1, end - vstart - 1));
      pos = end + 1;
    } else {
      std::size_t end = value.find(';', vstart);
      if (end == std::string_view::npos) end = value.size();
      v = std::string(value.substr(vstart, end - vstart));
      while (!v.empty() && v.back() == ' ') v.pop_back();
      pos = end;
    }
    if (iequals(k, key)) return v;
  }
  return std::nullopt;
}

}  // namespace

// ---- request helpers -------------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> parse_form(std::string_view text) {
  // Splits on "&" and "=" before decoding, so encoded separators stay inside their name or value.
  // "a=1&&b" gives (a, 1) and (b, empty): empty items are skipped and a name without "=" gets an
  // empty value.
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t pos = 0;
  while (pos <= text.size() && !text.empty()) {
    std::size_t amp = text.find('&', pos);
    if (amp == std::string_view::npos) amp = text.size();
    std::string_view item = text.substr(pos, amp - pos);
    if (!item.empty()) {
      std::size_t eq = item.find('=');
      if (eq == std::string_view::npos) {
        out.emplace_back(form_decode(item), "");
      } else {
        // Only the first "=" separates, so "a=b=c" gives the name a and the value "b=c".
        out.emplace_back(form_decode(item.substr(0, eq)), form_decode(item.substr(eq + 1)));
      }
    }
    pos = amp + 1;
    if (amp == text.size()) break;
  }
  return out;
}

// Walks from delimiter to delimiter, with pos at the start of one on every round. Malformed or
// unfinished input ends the walk, and the parts completed before it are still returned.
std::vector<MultipartField> parse_multipart(std::string_view body, std::string_view boundary) {
  std::vector<MultipartField> out;
  const std::string delim = "--" + std::string(boundary);
  std::size_t pos = body.find(delim);
  while (pos != std::string_view::npos) {
    pos += delim.size();
    if (body.substr(pos, 2) == "--") break;  // closing delimiter
    // The delimiter has to be followed directly by a line break. This also stops at a longer
    // string that merely begins with the boundary.
    if (body.substr(pos, 2) != "\r\n") break;
    pos += 2;
    std::size_t header_end = body.find("\r\n\r\n", pos);
    if (header_end == std::string_view::npos) break;
    MultipartField field;
    std::string_view head = body.substr(pos, header_end - pos);
    std::size_t line_start = 0;
    while (line_start <= head.size()) {
      std::size_t line_end = head.find("\r\n", line_start);
      if (line_end == std::string_view::npos) line_end = head.size();
      std::string_view line = head.substr(line_start, line_end - line_start);
      std::size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        std::string name(line.substr(0, colon));
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        field.headers.emplace_back(name, std::string(value));
        if (iequals(name, "Content-Disposition")) {
          field.name = header_param(value, "name").value_or("");
          // Stays empty when the parameter is absent, which lets a test tell a plain field from a
          // file whose name is empty.
          field.filename = header_param(value, "filename");
        } else if (iequals(name, "Content-Type")) {
          field.content_type = std::string(value);
        }
      }
      if (line_end == head.size()) break;
      line_start = line_end + 2;
    }
    std::size_t content_start = header_end + 4;
    // The line break before a delimiter belongs to the delimiter, so it is searched for together
    // with it and left out of the content. A part with no delimiter after it is dropped.
    std::size_t next = body.find("\r\n" + delim, content_start);
    if (next == std::string_view::npos) break;
    field.content = std::string(body.substr(content_start, next - content_start));
    out.push_back(std::move(field));
    // Skips the line break only, leaving pos on the dashes that the next round steps over.
    pos = next + 2;
  }
  return out;
}

// Ignores case, and returns the first value when a header was sent more than once.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (iequals(k, name)) return v;
  }
  return std::nullopt;
}

// Parses the body anew on each call, whatever Content-Type the request had.
std::vector<std::pair<std::string, std::string>> RecordedRequest::form() const {
  return parse_form(body);
}

std::optional<std::string> RecordedRequest::form_field(std::string_view name) const {
  return find_field(form(), name);
}

std::vector<std::pair<std::string, std::string>> RecordedRequest::query_params() const {
  return parse_form(query);
}

std::optional<std::string> RecordedRequest::query_param(std::string_view name) const {
  return find_field(query_params(), name);
}

// Gives an empty list, not an error, when the request is not multipart or names no boundary.
std::vector<MultipartField> RecordedRequest::multipart() const {
  auto type = header("Content-Type");
  if (!type || type->find("multipart/") == std::string::npos) return {};
  auto boundary = header_param(*type, "boundary");
  if (!boundary) return {};
  return parse_multipart(body, *boundary);
}

// ---- replies ---------------------------------------------------------------------------------

HttpReply HttpReply::text(unsigned status, std::string body) {
  HttpReply r;
  r.status = status;
  r.body = std::move(body);
  r.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
  return r;
}

// The body is sent as given; nothing checks that it is valid JSON, so a test can also serve a
// broken document.
HttpReply HttpReply::json(unsigned status, std::string body) {
  HttpReply r;
  r.status = status;
  r.body = std::move(body);
  r.headers.emplace_back("Content-Type", "application/json");
  return r;
}

// Makes serve() wait for the delay and then close the connection without writing a byte of a
// reply.
HttpReply HttpReply::dropped(std::chrono::milliseconds delay) {
  HttpReply r;
  r.drop = true;
  r.delay = delay;
  return r;
}

HttpReply HttpReply::slow_stream(std::size_t bytes, std::size_t chunk,
                                 std::chrono::milliseconds interval) {
  HttpReply r;
  r.body.assign(bytes, 'x');
  // At least 1, because a chunk size of 0 tells write_reply to send the whole body at once,
  // without pauses. With 10 bytes and a chunk of 4, the pieces are 4, 4 and 2 bytes.
  r.chunk_size = std::max<std::size_t>(chunk, 1);
  r.chunk_interval = interval;
  r.headers.emplace_back("Content-Type", "application/octet-stream");
  return r;
}

// Appends without replacing, so calling it twice with one name sends that header twice. A
// Content-Length or Connection given here suppresses the one write_reply would add.
HttpReply& HttpReply::with_header(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

HttpReply& HttpReply::with_delay(std::chrono::milliseconds d) {
  delay = d;
  return *this;
}

// ---- server state ----------------------------------------------------------------------------

namespace {

// Lets objects outside the I/O thread post work to the server while it runs. Cleared under the
// mutex before the io_context goes away.
struct Link {
  std::mutex m;
  asio::io_context* ioc = nullptr;
};

// One accepted WebSocket as seen by both sides. Fields ending in an underscore that tests read
// while it runs are guarded by m_; the public I/O state has no lock and is touched only from work
// run on the io_context. The session is shared, so a test may hold it long after the connection
// has gone.
class WsSessionImpl final : public WebSocketSession,
                            public std::enable_shared_from_this<WsSessionImpl> {
 public:
  WsSessionImpl(RecordedRequest req, std::shared_ptr<Link> link)
      : req_(std::move(req)), link_(std::move(link)) {}

  const RecordedRequest& request() const override { return req_; }

  void send_text(std::string text) override { send_text_then(std::move(text), nullptr); }
  void send_text_then(std::string text, std::function<void(bool)> done) override {
    // Shared because both the posted work and this function may have to finish it: the work when
    // it runs, this function when posting fails.
    auto frame = std::make_shared<Outgoing>(std::move(text), std::move(done));
    bool posted = post([self = shared_from_this(), frame]() mutable {
      // Once a close was asked for or the reader has ended, new frames are refused and reported as
      // unsent. Frames queued before close() still go out ahead of the close frame.
      if (self->closed_io || self->close_requested_io) {
        frame->finish(false);
        return;
      }
      self->outbox.push_back(std::move(*frame));
      self->wake();
    });
    // The server is stopped, so the callback runs here on the calling thread, after post() has
    // released its lock.
    if (!posted) frame->finish(false);
  }
  void close() override {
    post([self = shared_from_this()] {
      self->close_requested_io = true;
      self->wake();
    });
  }
  void abort() override {
    // Closes the socket without a close frame, so the client sees the connection break off. Does
    // nothing once the connection has ended, as abort_fn is empty by then.
    post([self = shared_from_this()] {
      if (self->abort_fn) self->abort_fn();
    });
  }
  bool is_open() const override {
    std::lock_guard lock(m_);
    return open_;
  }
  std::optional<std::uint16_t> client_close_code() const override {
    std::lock_guard lock(m_);
    return client_close_code_;
  }
  std::vector<std::string> received() const override {
    std::lock_guard lock(m_);
    return received_;
  }
  bool wait_for_received(std::size_t count, std::chrono::milliseconds timeout) const override {
    std::unique_lock lock(m_);
    // Counts all messages since the session opened, not just those arriving after the call.
    // Returns false if the count is not reached in time.
    return cv_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
  }

  void record(const std::string& text) {
    {
      std::lock_guard lock(m_);
      received_.push_back(text);
    }
    cv_.notify_all();
  }
  void set_client_close_code(std::uint16_t code) {
    std::lock_guard lock(m_);
    client_close_code_ = code;
  }
  void mark_closed() {
    {
      std::lock_guard lock(m_);
      open_ = false;
    }
    cv_.notify_all();
  }
  void wake() {
    // Cancelling the timer resumes the writer, which then looks at the outbox and the flags again.
    // With no connection behind the session there is no timer and nothing to wake.
    if (wake_timer) wake_timer->cancel();
  }

  // A queued frame and who wants to know that it went out.
  // Dropped unsent (a closed session, a stopped server) it reports false.
  struct Outgoing {
    std::string text;
    std::function<void(bool)> done;
    Outgoing(std::string t, std::function<void(bool)> d) : text(std::move(t)), done(std::move(d)) {}
    // std::exchange leaves the source definitely without a callback, which a plain move of a
    // std::function does not promise. Otherwise the moved-from frame's destructor could report
    // false for a frame still waiting to be sent.
    Outgoing(Outgoing&& o) noexcept : text(std::move(o.text)), done(std::exchange(o.done, {})) {}
    Outgoing& operator=(Outgoing&&) = delete;
    ~Outgoing() { finish(false); }
    void finish(bool written) {
      // The callback is taken out before it is called, so it runs at most once, even when the
      // destructor calls finish again.
      if (done) std::exchange(done, {})(written);
    }
  };

  // I/O-thread state.
  std::deque<Outgoing> outbox;
  bool close_requested_io = false;
  bool closed_io = false;
  asio::steady_timer* wake_timer = nullptr;
  std::function<void()> abort_fn;

 private:
  // False when the server is stopped (the work is dropped).
  template <class F>
  bool post(F f) {
    // Held across asio::post, so that halt(), which clears the pointer under the same mutex,
    // cannot destroy the context between the check and the post.
    std::lock_guard lock(link_->m);
    if (!link_->ioc) return false;
    asio::post(*link_->ioc, std::move(f));
    return true;
  }

  RecordedRequest req_;
  std::shared_ptr<Link> link_;
  mutable std::mutex m_;
  mutable std::condition_variable cv_;
  std::vector<std::string> received_;
  std::optional<std::uint16_t> client_close_code_;
  bool open_ = true;
};

}  // namespace

// Shared by the HttpServer and its running coroutines, each of which holds a reference. The
// coroutines in turn live in the io_context owned here, a cycle that halt() breaks by destroying
// the context.
struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
  std::optional<asio::ssl::context> tls;

  // Guards the routes, the tunnel settings, the logs and the watched connections. It is not
  // recursive, so handlers are called without it.
  mutable std::mutex m;
  mutable std::condition_variable cv;
  // Keyed by method and path, with "*" as the method that matches whatever has no route of its
  // own.
  std::map<std::pair<std::string, std::string>, HttpHandler> routes;
  std::map<std::string, WebSocketHandlers> ws_routes;
  HttpHandler fallback;
  bool tunnel = false;
  // When empty, the tunnel goes to the port named in the CONNECT target.
  std::optional<std::uint16_t> tunnel_port;
  std::vector<RecordedRequest> log;
  bool recording = true;

  // Each open connection's part in what a stop cuts off: the request under way, or what it
  // has taken in of the next one. Made and changed on the I/O thread, erased with the
  // connection (which stop() destroys), read by stop() once the I/O thread has ended.
  struct Watched {
    std::optional<CutRequest> under_way;
    std::function<std::optional<CutRequest>()> begun_next;
  };
  std::map<std::uint64_t, Watched> watched;
  std::uint64_t next_watch = 0;
  std::vector<CutRequest> cut;

  // Guarded by the owner's calls (start/stop are not called concurrently).
  std::unique_ptr<asio::io_context> ioc;
  // Kept here, not in the accept loop, so that a stop can look at the connections still
  // waiting to be accepted; goes before the io_context.
  std::unique_ptr<tcp::acceptor> acceptor;
  std::shared_ptr<Link> link;
  std::thread thread;
  std::uint16_t port = 0;

  void record(const RecordedRequest& r) {
    {
      std::lock_guard lock(m);
      // Requests arriving while recording is off are still answered, but they do not count for
      // wait_for_requests.
      if (!recording) return;
      log.push_back(r);
    }
    cv.notify_all();
  }

  HttpReply dispatch(const RecordedRequest& r) {
    // The handler is copied under the lock and called after its release, so it may itself add
    // routes or read the log, and replacing the route meanwhile does not affect it. It runs on the
    // I/O thread, so a handler that blocks holds up every connection.
    HttpHandler handler;
    {
      std::lock_guard lock(m);
      auto it = routes.find({r.method, r.path});
      // An exact method beats "*", which in turn beats the fallback. With none of them the client
      // gets a 404.
      if (it == routes.end()) it = routes.find({"*", r.path});
      if (it != routes.end()) {
        handler = it->second;
      } else {
        handler = fallback;
      }
    }
    if (!handler) return HttpReply::text(404, "not found");
    try {
      return handler(r);
    } catch (const std::exception& e) {
      return HttpReply::text(500, std::string("handler threw: ") + e.what());
    }
  }

  std::optional<WebSocketHandlers> ws_route(const std::string& path) {
    std::lock_guard lock(m);
    auto it = ws_routes.find(path);
    if (it == ws_routes.end()) return std::nullopt;
    return it->second;
  }

  // Stops serving (see HttpServer::stop); the destructor does not take in what has arrived.
  void halt(bool take_in_arrived);
  awaitable<void> accept_loop(tcp::acceptor& acceptor);
  awaitable<void> serve(ByteStream& stream, beast::flat_buffer& buffer);
  awaitable<void> serve_plain(tcp::socket socket);
  awaitable<void> serve_tls(tcp::socket socket);
  awaitable<bool> write_reply(ByteStream& stream, const HttpReply& reply, bool head,
                              bool keep_alive);
  awaitable<void> run_tunnel(ByteStream& stream, beast::flat_buffer& buffer,
                             const RecordedRequest& r);
  awaitable<void> run_websocket(ByteStream& stream, http::request<http::string_body> req,
                                const RecordedRequest& r, WebSocketHandlers handlers);
};

namespace {

RecordedRequest to_record(const http::request<http::string_body>& req) {
  RecordedRequest r;
  r.method = std::string(req.method_string());
  r.target = std::string(req.target());
  std::string_view target = req.target();
  // An absolute target (proxy form): keep the path part for routing.
  if (auto scheme = target.find("://"); scheme != std::string_view::npos && target[0] != '/') {
    std::size_t slash = target.find('/', scheme + 3);
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  std::size_t q = target.find('?');
  // The path is not percent-decoded, so routes must be registered in the form the client sends.
  r.path = std::string(target.substr(0, q));
  if (q != std::string_view::npos) r.query = std::string(target.substr(q + 1));
  for (const auto& field : req) {
    r.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  r.body = req.body();
  return r;
}

std::string reason_for(const HttpReply& reply) {
  if (!reply.reason.empty()) return reply.reason;
  std::string_view std_reason = http::obsolete_reason(http::int_to_status(reply.status));
  // Beast returns this text for codes it does not know; it is replaced so that the status line
  // carries an ordinary phrase.
  if (std_reason == "<unknown-status>") return "Unknown";
  return std::string(std_reason);
}

bool has_header(const HttpHeaders& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return iequals(h.first, name); });
}

// One connection's entry in Impl::watched, for as long as the connection serves requests.
class Watch {
 public:
  Watch(HttpServer::Impl& impl, std::function<std::optional<CutRequest>()> begun_next)
      : impl_(impl) {
    // Ids come from a counter that is never reset, so an entry cannot be mistaken for that of an
    // earlier connection, even across restarts.
    std::lock_guard lock(impl_.m);
    id_ = impl_.next_watch++;
    impl_.watched[id_].begun_next = std::move(begun_next);
  }
  ~Watch() { forget(); }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  void begun(const RecordedRequest& head) {
    update([&](auto& w) { w.under_way = CutRequest{head.method, head.path, std::nullopt}; });
  }
  void answered(unsigned status) {
    update([&](auto& w) {
      // A status is added only to a request under way. One cut off before its handler returned
      // therefore has none.
      if (w.under_way) w.under_way->status = status;
    });
  }
  void finished() {
    update([](auto& w) { w.under_way.reset(); });
  }
  // Upgraded or tunnelled: no longer a connection of requests.
  void forget() {
    std::lock_guard lock(impl_.m);
    impl_.watched.erase(id_);
  }

 private:
  template <class F>
  void update(F f) {
    std::lock_guard lock(impl_.m);
    // After forget() the entry is gone and updates do nothing, which also makes it harmless that
    // the destructor calls forget() again.
    if (auto it = impl_.watched.find(id_); it != impl_.watched.end()) f(it->second);
  }
  HttpServer::Impl& impl_;
  std::uint64_t id_ = 0;
};

// What a connection has taken in towards its next request: the parser's buffer and, over
// plain TCP, what waits in the socket.
std::string unread_bytes(ByteStream& stream, const beast::flat_buffer& buffer) {
  std::string out = beast::buffers_to_string(buffer.data());
  // Over TLS the socket holds encrypted bytes, from which no method or path could be read, so only
  // the parser's buffer counts there.
  if (!stream.tls_handle()) {
    std::array<char, 512> peek;
    // Peeks, so the bytes stay in the socket, and never waits. No data, a closed peer and an error
    // all add nothing. At most 512 bytes are looked at.
    ssize_t n = ::recv(stream.tcp().socket().native_handle(), peek.data(), peek.size(),
                       MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) out.append(peek.data(), static_cast<std::size_t>(n));
  }
  return out;
}

// The method and path of a request of which only the first bytes arrived.
CutRequest cut_from_bytes(std::string_view bytes) {
  // "GET /a?x=1" gives GET and "/a". "GET /lo" gives GET alone, because without a character that
  // ends it the path may be incomplete, and "GE" gives neither.
  CutRequest c;
  auto space = bytes.find(' ');
  if (space == std::string_view::npos) return c;
  c.method = std::string(bytes.substr(0, space));
  std::string_view rest = bytes.substr(space + 1);
  auto end = rest.find_first_of(" ?\r\n");
  if (end != std::string_view::npos) c.path = std::string(rest.substr(0, end));
  return c;
}

void close_stream(ByteStream& stream) {
  // Errors are ignored on purpose: the peer may have gone already, and a stream may be closed
  // twice, for instance after abort().
  beast::error_code ec;
  auto& socket = stream.tcp().socket();
  socket.shutdown(tcp::socket::shutdown_both, ec);
  socket.close(ec);
}

awaitable<void> sleep(std::chrono::milliseconds d) {
  if (d.count() <= 0) co_return;
  asio::steady_timer t(co_await asio::this_coro::executor, d);
  // If the wait is cancelled, the error comes back in the tuple and is dropped, so the caller
  // simply goes on early.
  co_await t.async_wait(tuple_awaitable);
}

}  // namespace

awaitable<void> HttpServer::Impl::accept_loop(tcp::acceptor& acceptor) {
  // Keeps Impl alive for as long as this coroutine exists; the serving coroutines do the same.
  auto self = shared_from_this();
  for (;;) {
    auto [ec, socket] = co_await acceptor.async_accept(tuple_awaitable);
    if (ec) {
      // A closed acceptor ends the loop. Other errors concern a single connection attempt, so the
      // next one is awaited.
      if (ec == asio::error::operation_aborted || !acceptor.is_open()) co_return;
      continue;
    }
    if (tls) {
      // Each connection gets a coroutine of its own, so a slow client or a delayed reply does not
      // keep others from being accepted.
      asio::co_spawn(acceptor.get_executor(), serve_tls(std::move(socket)), asio::detached);
    } else {
      asio::co_spawn(acceptor.get_executor(), serve_plain(std::move(socket)), asio::detached);
    }
  }
}

awaitable<void> HttpServer::Impl::serve_plain(tcp::socket socket) {
  auto self = shared_from_this();
  ByteStream stream = plain_byte_stream(beast::tcp_stream(std::move(socket)));
  beast::flat_buffer buffer;
  co_await serve(stream, buffer);
}

awaitable<void> HttpServer::Impl::serve_tls(tcp::socket socket) {
  auto self = shared_from_this();
  ByteStream stream = tls_byte_stream(beast::tcp_stream(std::move(socket)), *tls);
  // Limits the handshake to five seconds, so a client that connects and says nothing is let go.
  // The limit is lifted afterwards because it would otherwise apply to the later reads and writes
  // too.
  stream.tcp().expires_after(std::chrono::seconds(5));
  auto [ec] = co_await stream.async_handshake(beast::role_type::server, tuple_awaitable);
  if (ec) {
    close_stream(stream);
    co_return;
  }
  stream.tcp().expires_never();
  beast::flat_buffer buffer;
  co_await serve(stream, buffer);
}

awaitable<void> HttpServer::Impl::serve(ByteStream& stream, beast::flat_buffer& buffer) {
  // Declared before watch, whose callback refers to it, so that it is destroyed after the watch
  // entry has been removed.
  std::optional<http::request_parser<http::string_body>> parser;
  // The next request's start: what the parser took of it (it parses the start line as soon as
  // that is whole), else the bytes waiting for it.
  Watch watch(*this, [&]() -> std::optional<CutRequest> {
    if (parser && parser->got_some()) {
      RecordedRequest head = to_record(parser->get());
      return CutRequest{head.method, head.path, std::nullopt};
    }
    std::string bytes = unread_bytes(stream, buffer);
    if (bytes.empty()) return std::nullopt;
    return cut_from_bytes(bytes);
  });
  for (;;) {
    // A Beast parser handles one message only, so each request needs a new one. The buffer is
    // kept, as it may already hold the start of the next request.
    parser.emplace();
    parser->body_limit(64 * 1024 * 1024);
    parser->header_limit(64 * 1024);
    auto [hec, hn] = co_await http::async_read_header(stream, buffer, *parser, tuple_awaitable);
    // Also the normal end of a kept-alive connection, when the client closes it between requests.
    if (hec) {
      close_stream(stream);
      co_return;
    }
    // Marked once the headers are complete, so a stop while the body is still arriving reports
    // this request too.
    watch.begun(to_record(parser->get()));
    auto [ec, n] = co_await http::async_read(stream, buffer, *parser, tuple_awaitable);
    if (ec) {
      close_stream(stream);
      co_return;
    }
    auto req = parser->release();
    RecordedRequest r = to_record(req);
    // Logged before anything is answered: a handler finds its own request in the log, and
    // tunnelled and upgraded requests appear there as well.
    record(r);

    bool tunnel_on;
    {
      std::lock_guard lock(m);
      tunnel_on = tunnel;
    }
    // With tunnelling off, a CONNECT is routed like any other request.
    if (req.method() == http::verb::connect && tunnel_on) {
      watch.forget();
      co_await run_tunnel(stream, buffer, r);
      co_return;
    }
    if (websocket::is_upgrade(req)) {
      // An upgrade for a path without WebSocket handlers falls through to the ordinary routes.
      if (auto handlers = ws_route(r.path)) {
        watch.forget();
        std::optional<HttpReply> refusal;
        // A reply from accept refuses the upgrade and is sent as plain HTTP before closing; an
        // empty result lets the handshake go ahead.
        if (handlers->accept) refusal = handlers->accept(r);
        if (!refusal) {
          co_await run_websocket(stream, std::move(req), r, std::move(*handlers));
          co_return;
        }
        co_await write_reply(stream, *refusal, false, false);
        close_stream(stream);
        co_return;
      }
    }

    HttpReply reply = dispatch(r);
    // Set before the delay, so a stop during the wait reports the request together with the status
    // it was about to get.
    watch.answered(reply.status);
    co_await sleep(reply.delay);
    if (reply.drop) {
      watch.finished();
      close_stream(stream);
      co_return;
    }
    // An explicit content length may differ from the real body. With 100 announced and 10 bytes
    // sent, only closing the connection tells the client that the rest will not come.
    bool keep_alive = req.keep_alive() && !reply.content_length;
    bool ok = co_await write_reply(stream, reply, req.method() == http::verb::head, keep_alive);
    watch.finished();
    if (!ok || !keep_alive) {
      close_stream(stream);
      co_return;
    }
  }
}

// Returns false when a write failed, after which the connection cannot be used again. The reply is
// taken by reference and has to outlive the coroutine, which the callers ensure by awaiting it
// directly.
awaitable<bool> HttpServer::Impl::write_reply(ByteStream& stream, const HttpReply& reply, bool head,
                                              bool keep_alive) {
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_for(reply) + "\r\n";
  for (const auto& [k, v] : reply.headers) out += k + ": " + v + "\r\n";
  // Replies with these statuses have no body by definition, so neither a length nor a body is
  // written even if the reply holds one.
  bool bodyless = reply.status == 204 || reply.status == 304 || reply.status / 100 == 1;
  if (!bodyless) {
    if (reply.chunked) {
      out += "Transfer-Encoding: chunked\r\n";
    } else if (!has_header(reply.headers, "Content-Length")) {
      // A reply to HEAD keeps the length of the body it leaves out.
      out += "Content-Length: " + std::to_string(reply.content_length.value_or(reply.body.size())) +
             "\r\n";
    }
  }
  if (!has_header(reply.headers, "Connection")) {
    out += keep_alive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
  }
  out += "\r\n";

  // A plain body goes out with the head in one write, without copying it.
  if (!reply.chunked && reply.chunk_size == 0) {
    std::array<asio::const_buffer, 2> buffers{asio::buffer(out), asio::buffer(reply.body)};
    // The head is still sent in full; only the body is replaced by an empty buffer.
    if (head || bodyless) buffers[1] = asio::const_buffer();
    auto [ec, n] = co_await asio::async_write(stream, buffers, tuple_awaitable);
    co_return !ec;
  }

  // The body in the pieces it is sent in.
  std::vector<std::string> pieces;
  if (!head && !bodyless) {
    // A chunked reply without a chunk size goes out as one chunk. For an empty body the step is 0,
    // but the loop then never runs.
    std::size_t step = reply.chunk_size > 0 ? reply.chunk_size : reply.body.size();
    for (std::size_t pos = 0; pos < reply.body.size(); pos += step) {
      std::string piece = reply.body.substr(pos, step);
      if (reply.chunked) {
        char size[32];
        // The chunk size is written in hexadecimal: a piece of 26 bytes is preceded by "1a".
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        piece = size + piece + "\r\n";
      }
      pieces.push_back(std::move(piece));
    }
    // The zero-length chunk marks the end of the body. It is a piece like the others, so in a
    // paced reply it also waits its interval.
    if (reply.chunked) pieces.emplace_back("0\r\n\r\n");
  }
  // Without pacing, the pieces join the head in a single write and the loop below has nothing left
  // to do.
  if (reply.chunk_size == 0 && !pieces.empty()) {
    for (auto& p : pieces) out += p;
    pieces.clear();
  }

  auto [ec, n] = co_await asio::async_write(stream, asio::buffer(out), tuple_awaitable);
  if (ec) co_return false;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // The pause comes before the first piece too, so the client receives the head alone and then
    // waits one interval for the body.
    if (i > 0 || reply.chunk_size > 0) co_await sleep(reply.chunk_interval);
    auto [ec2, n2] = co_await asio::async_write(stream, asio::buffer(pieces[i]), tuple_awaitable);
    if (ec2) co_return false;
  }
  co_return true;
}

namespace {

template <class From, class To>
awaitable<void> pump(From& from, To& to) {
  std::array<char, 16 * 1024> data;
  for (;;) {
    auto [ec, n] = co_await from.async_read_some(asio::buffer(data), tuple_awaitable);
    // Bytes that were read are passed on before the error is looked at, so data delivered along
    // with the end of the stream is not lost.
    if (n > 0) {
      auto [wec, wn] =
          co_await asio::async_write(to, asio::buffer(data.data(), n), tuple_awaitable);
      if (wec) co_return;
    }
    if (ec) co_return;
  }
}

}  // namespace

awaitable<void> HttpServer::Impl::run_tunnel(ByteStream& stream, beast::flat_buffer& buffer,
                                             const RecordedRequest& r) {
  using namespace asio::experimental::awaitable_operators;
  std::uint16_t port = 0;
  {
    std::lock_guard lock(m);
    if (tunnel_port) port = *tunnel_port;
  }
  if (port == 0) {
    auto colon = r.target.rfind(':');
    if (colon != std::string::npos)
      port = static_cast<std::uint16_t>(std::stoi(r.target.substr(colon + 1)));
  }
  auto ex = co_await asio::this_coro::executor;
  tcp::socket upstream(ex);
  auto [ec] = co_await upstream.async_connect(
      tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), tuple_awaitable);
  if (ec) {
    co_await write_reply(stream, HttpReply::text(502, "tunnel failed"), false, false);
    close_stream(stream);
    co_return;
  }
  std::string ok = "HTTP/1.1 200 Connection established\r\n\r\n";
  auto [wec, wn] = co_await asio::async_write(stream, asio::buffer(ok), tuple_awaitable);
  if (wec) co_return;
  // The client may have sent its first tunnelled bytes right behind the CONNECT. The parser's
  // reads have already taken those from the socket, so they go upstream before the pumps start.
  if (buffer.size() > 0) {
    auto [e2, n2] = co_await asio::async_write(upstream, buffer.data(), tuple_awaitable);
    if (e2) co_return;
    buffer.consume(buffer.size());
  }
  auto& down = stream.tcp().socket();
  // The first direction to end cancels the other, and then both sockets are closed.
  co_await (pump(down, upstream) || pump(upstream, down));
  beast::error_code ignored;
  upstream.close(ignored);
  close_stream(stream);
}

awaitable<void> HttpServer::Impl::run_websocket(ByteStream& stream,
                                                http::request<http::string_body> req,
                                                const RecordedRequest& r,
                                                WebSocketHandlers handlers) {
  using namespace asio::experimental::awaitable_operators;
  // Refers to the caller's stream, which lives in the frame awaiting this coroutine and so
  // outlasts the WebSocket.
  websocket::stream<ByteStream&> ws(stream);
  stream.tcp().expires_never();
  auto [ec] = co_await ws.async_accept(req, tuple_awaitable);
  if (ec) {
    close_stream(stream);
    co_return;
  }
  auto session = std::make_shared<WsSessionImpl>(r, link);
  asio::steady_timer wake(co_await asio::this_coro::executor);
  // Never expires by itself; the timer serves purely as a signal that wake() gives by cancelling
  // it.
  wake.expires_at(asio::steady_timer::time_point::max());
  session->wake_timer = &wake;
  session->abort_fn = [&stream] { close_stream(stream); };
  // The session can outlive this coroutine, so its pointers to the local timer and stream must go
  // first. A destructor does it because a stop destroys the suspended coroutine, and then nothing
  // after the co_await below runs, on_close included. It is declared after the timer so that it
  // runs before the timer is destroyed.
  struct Unhook {
    WsSessionImpl* s;
    ~Unhook() {
      s->wake_timer = nullptr;
      s->abort_fn = nullptr;
      s->closed_io = true;
      s->mark_closed();
    }
  } unhook{session.get()};

  // Frames sent from here are only posted; they go out once the writer below is running.
  if (handlers.on_open) handlers.on_open(session);

  auto reader = [&]() -> awaitable<void> {
    beast::flat_buffer buf;
    for (;;) {
      auto [rec, n] = co_await ws.async_read(buf, tuple_awaitable);
      if (rec == websocket::error::closed) {
        // The client's close frame (or its answer to ours); none in it reads as 1005.
        auto code = static_cast<std::uint16_t>(ws.reason().code);
        session->set_client_close_code(code == websocket::close_code::none
                                           ? std::uint16_t{websocket::close_code::no_status}
                                           : code);
      }
      if (rec) break;
      std::string text = beast::buffers_to_string(buf.data());
      // Emptied after each message, since async_read appends and the next message would otherwise
      // begin with this one.
      buf.consume(buf.size());
      // Recorded first, so on_text already finds the message in received().
      session->record(text);
      if (handlers.on_text) handlers.on_text(session, text);
    }
    // The flag is set before the wake, so the writer sees it when it resumes and can end.
    session->closed_io = true;
    session->wake();
  };
  auto writer = [&]() -> awaitable<void> {
    bool close_sent = false;
    for (;;) {
      // The outbox is looked at before the flags, so frames queued ahead of a close are written
      // first.
      if (!session->outbox.empty()) {
        auto frame = std::move(session->outbox.front());
        session->outbox.pop_front();
        ws.text(true);
        auto [wec, n] = co_await ws.async_write(asio::buffer(frame.text), tuple_awaitable);
        frame.finish(!wec);
        if (wec) break;
        continue;
      }
      if (session->closed_io) break;
      // The close frame is sent once. Afterwards the writer sleeps until the reader has seen the
      // end of the connection and wakes it.
      if (session->close_requested_io && !close_sent) {
        close_sent = true;
        auto [cec] = co_await ws.async_close(websocket::close_code::normal, tuple_awaitable);
        if (cec) break;
        continue;
      }
      // No wake can be lost between the checks above and this wait: everything runs on one thread,
      // and nothing suspends in between.
      wake.expires_at(asio::steady_timer::time_point::max());
      co_await wake.async_wait(tuple_awaitable);
    }
  };
  // Waits for both halves, so neither still uses the local objects when the cleanup begins.
  co_await (reader() && writer());
  session->mark_closed();
  // Called when is_open() is already false; frames sent from here are reported as unsent.
  if (handlers.on_close) handlers.on_close(session);
  close_stream(stream);
}

// ---- HttpServer ------------------------------------------------------------------------------

HttpServer::HttpServer() : impl_(std::make_shared<Impl>()) {}

HttpServer::HttpServer(TlsIdentity identity) : impl_(std::make_shared<Impl>()) {
  impl_->tls.emplace(asio::ssl::context::tls_server);
  impl_->tls->use_certificate_chain(asio::buffer(identity.cert_chain_pem));
  impl_->tls->use_private_key(asio::buffer(identity.key_pem), asio::ssl::context::pem);
}

HttpServer::~HttpServer() {
  // Handlers may reference what the test has destroyed already: none is run from here.
  impl_->halt(false);
}

void HttpServer::start() {
  // Starting a running server changes nothing.
  if (impl_->ioc) return;
  auto ioc = std::make_unique<asio::io_context>(1);
  auto acceptor = std::make_unique<tcp::acceptor>(*ioc);
  // The port is 0 before the first start, so the system picks one. Later starts ask for the same
  // port again, which keeps addresses handed out earlier valid across a restart.
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), impl_->port);
  acceptor->open(endpoint.protocol());
  // Lets a restart bind the port while connections of the previous run are still winding down in
  // the system.
  acceptor->set_option(tcp::acceptor::reuse_address(true));
  // Throws when the port is taken (by someone else since a stop): the server stays stopped
  // and start() may be tried again.
  acceptor->bind(endpoint);
  acceptor->listen();
  impl_->ioc = std::move(ioc);
  impl_->port = acceptor->local_endpoint().port();
  // Each run has its own Link. Sessions left from an earlier run keep the old one with its cleared
  // pointer, so their sends are dropped and never reach the new context.
  impl_->link = std::make_shared<Link>();
  impl_->link->ioc = impl_->ioc.get();
  impl_->acceptor = std::move(acceptor);
  // Spawned before the thread starts, because run() returns at once when there is no work.
  asio::co_spawn(*impl_->ioc, impl_->accept_loop(*impl_->acceptor), asio::detached);
  impl_->thread = std::thread([ioc = impl_->ioc.get()] { ioc->run(); });
}

void HttpServer::stop() {
  impl_->halt(true);
}

void HttpServer::Impl::halt(bool take_in_arrived) {
  // A server that is not running is left alone, so a second stop keeps the record of the first.
  if (!ioc) return;
  {
    std::lock_guard lock(link->m);
    // From here on sessions can post nothing more, and their sends report false straight away.
    link->ioc = nullptr;
  }
  ioc->stop();
  // Must not be reached from a handler on the I/O thread, which would be joining itself. After the
  // join, connection state can be read from this thread.
  if (thread.joinable()) thread.join();
  // What the system had already handed over (a connection accepted, bytes read) is taken in
  // first, as far as it goes without waiting: the stop is the moment after, and the record
  // below sees it. A bound, so that a client that never pauses cannot hold the stop.
  ioc->restart();
  // poll() runs only what is ready and returns how many handlers ran, so 0 ends the loop. Request
  // handlers called from here run on the stopping thread. The destructor skips this step entirely.
  for (int round = 0; take_in_arrived && round < 100 && ioc->poll() > 0; ++round) {
  }
  {
    // What the connections were doing when the server went.
    std::lock_guard lock(m);
    cut.clear();
    for (auto& [id, w] : watched) {
      if (w.under_way) {
        cut.push_back(*w.under_way);
      } else if (w.begun_next) {
        // Called with m held, so the callback must not lock it; it only reads the connection's
        // parser, buffer and socket.
        if (auto next = w.begun_next()) cut.push_back(std::move(*next));
      }
    }
    // Connections the system took but the loop had not accepted yet may carry requests too.
    boost::system::error_code ec;
    // Makes accept fail instead of waiting once no connection is left, which is what ends the loop
    // below.
    acceptor->non_blocking(true, ec);
    for (;;) {
      tcp::socket waiting(*ioc);
      acceptor->accept(waiting, ec);
      if (ec) break;
      beast::flat_buffer none;
      ByteStream stream = plain_byte_stream(beast::tcp_stream(std::move(waiting)));
      std::string bytes = unread_bytes(stream, none);
      // A connection that sent nothing leaves no entry.
      if (!bytes.empty()) cut.push_back(cut_from_bytes(bytes));
      close_stream(stream);
    }
  }
  // Done after m is released: destroying the connection coroutines runs the Watch destructors,
  // which lock m themselves.
  acceptor.reset();
  // Destroying the context destroys the pending coroutines and with them every socket.
  ioc.reset();
}

void HttpServer::restart() {
  stop();
  start();
}

bool HttpServer::running() const {
  // Reads state that start() and stop() change without a lock, so it belongs on the thread that
  // makes those calls.
  return impl_->ioc != nullptr;
}

std::uint16_t HttpServer::port() const {
  // 0 until the first successful start, and unchanged by a stop.
  return impl_->port;
}

std::string HttpServer::base_url() const {
  return std::string(impl_->tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port());
}

void HttpServer::route(std::string method, std::string path, HttpHandler handler) {
  std::lock_guard lock(impl_->m);
  // Replaces an earlier handler for the same method and path; a request already being handled
  // finishes with the old one.
  impl_->routes[{std::move(method), std::move(path)}] = std::move(handler);
}

void HttpServer::script(std::string path, HttpReply reply) {
  // Gives a copy of the same reply every time and for any method, unless a route for the exact
  // method exists.
  route("*", std::move(path), [reply = std::move(reply)](const RecordedRequest&) { return reply; });
}

void HttpServer::set_fallback(HttpHandler handler) {
  std::lock_guard lock(impl_->m);
  // An empty handler brings back the built-in 404.
  impl_->fallback = std::move(handler);
}

void HttpServer::on_websocket(std::string path, WebSocketHandlers handlers) {
  std::lock_guard lock(impl_->m);
  impl_->ws_routes[std::move(path)] = std::move(handlers);
}

void HttpServer::enable_connect_tunnel(std::optional<std::uint16_t> port) {
  std::lock_guard lock(impl_->m);
  impl_->tunnel = true;
  impl_->tunnel_port = port;
}

std::vector<RecordedRequest> HttpServer::requests() const {
  std::lock_guard lock(impl_->m);
  return impl_->log;
}

std::vector<RecordedRequest> HttpServer::requests_to(std::string_view path) const {
  std::lock_guard lock(impl_->m);
  std::vector<RecordedRequest> out;
  for (const auto& r : impl_->log) {
    // Compares the path without its query, so "/a?x=1" counts as "/a".
    if (r.path == path) out.push_back(r);
  }
  return out;
}

std::size_t HttpServer::request_count() const {
  std::lock_guard lock(impl_->m);
  return impl_->log.size();
}

std::optional<RecordedRequest> HttpServer::last_request() const {
  std::lock_guard lock(impl_->m);
  if (impl_->log.empty()) return std::nullopt;
  return impl_->log.back();
}

void HttpServer::clear_requests() {
  std::lock_guard lock(impl_->m);
  impl_->log.clear();
}

std::vector<CutRequest> HttpServer::cut_by_last_stop() const {
  std::lock_guard lock(impl_->m);
  // Keeps its content after a start, until a running server is stopped again.
  return impl_->cut;
}

void HttpServer::set_recording(bool on) {
  std::lock_guard lock(impl_->m);
  impl_->recording = on;
}

bool HttpServer::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->m);
  // Counts the current log, so clear_requests() starts the count over. Returns false on timeout.
  return impl_->cv.wait_for(lock, timeout, [&] { return impl_->log.size() >= count; });
}

}  // namespace vrr::test
