#pragma once
// A small HTTP/1.1 server for tests, listening on 127.0.0.1 on a port chosen by the system.
//
// It runs its own io_context on its own thread, so tests drive it from any thread or runtime.
// Handlers and WebSocket callbacks run on that thread one at a time; they must not block for
// long (use HttpReply::delay for slow answers, which does not hold up other connections).
//
// What it offers:
// - routes: method + path -> handler returning an HttpReply; "*" as method matches any method;
//   unknown paths answer 404 (or the fallback handler);
// - scripted replies: fixed status/body, a delay before answering, dropping the connection
//   without an answer, a wrong Content-Length (broken transfer), chunked bodies and bodies
//   streamed slowly in pieces;
// - a request log (in arrival order, thread-safe) with helpers that decode form and multipart
//   bodies;
// - optional TLS with a given certificate chain and key (see test_tls.hpp);
// - WebSocket endpoints: on_websocket(path, handlers) accepts the upgrade on that path and
//   hands the test a WebSocketSession (text frames in both directions);
// - a CONNECT tunnel, so that the server can stand in for an HTTPS proxy.
//
// Paths and queries in the log are as sent (still percent-encoded).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrr::test {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One part of a multipart/form-data body.
struct MultipartField {
  std::string name;
  std::optional<std::string> filename;
  std::optional<std::string> content_type;
  HttpHeaders headers;
  std::string content;
};

struct RecordedRequest {
  std::string method;
  std::string target;  // as sent: "/a/b?x=1", or absolute when sent to a proxy
  std::string path;    // "/a/b"
  std::string query;   // "x=1" (without "?")
  HttpHeaders headers;
  std::string body;

  // Case-insensitive; the first header of that name.
  std::optional<std::string> header(std::string_view name) const;
  // The body decoded as application/x-www-form-urlencoded, fields in order.
  std::vector<std::pair<std::string, std::string>> form() const;
  std::optional<std::string> form_field(std::string_view name) const;
  // The query decoded the same way.
  std::vector<std::pair<std::string, std::string>> query_params() const;
  std::optional<std::string> query_param(std::string_view name) const;
  // The body split by the boundary named in Content-Type; empty when it is not multipart.
  std::vector<MultipartField> multipart() const;
};

// Decodes "a=1&b=x+y%21" into its fields.
std::vector<std::pair<std::string, std::string>> parse_form(std::string_view text);
// Splits a multipart body with the given boundary.
std::vector<MultipartField> parse_multipart(std::string_view body, std::string_view boundary);

struct HttpReply {
  unsigned status = 200;
  std::string reason;  // empty: the standard phrase
  HttpHeaders headers;
  std::string body;

  // Wait this long before answering (or dropping).
  std::chrono::milliseconds delay{0};
  // Close the connection without answering.
  bool drop = false;
  // Send the body with chunked transfer coding instead of Content-Length.
  bool chunked = false;
  // Announce this Content-Length instead of the body's size; a larger value followed by the
  // shorter body and a closed connection is a broken transfer.
  std::optional<std::uint64_t> content_length;
  // When set, the body goes out in pieces of this size with `chunk_interval` between them.
  std::size_t chunk_size = 0;
  std::chrono::milliseconds chunk_interval{0};

  static HttpReply text(unsigned status, std::string body);
  static HttpReply json(unsigned status, std::string body);
  static HttpReply json(std::string body) { return json(200, std::move(body)); }
  static HttpReply dropped(std::chrono::milliseconds delay = {});
  // `bytes` bytes of filler, sent `chunk` bytes at a time with `interval` in between.
  static HttpReply slow_stream(std::size_t bytes, std::size_t chunk,
                               std::chrono::milliseconds interval);

  HttpReply& with_header(std::string name, std::string value);
  HttpReply& with_delay(std::chrono::milliseconds d);
};

using HttpHandler = std::function<HttpReply(const RecordedRequest&)>;

// A request that stop() cut off: its first bytes had arrived (on a connection accepted or still
// waiting to be) and its reply had not gone out in full. Under TLS only what had been decrypted
// is seen.
struct CutRequest {
  std::string method;  // empty when not even the request line had arrived
  std::string path;
  // The status of the reply the handler chose, when it had run (the reply was being delayed
  // or written).
  std::optional<unsigned> status;
};

// A PEM certificate chain (leaf first) and its PEM private key.
struct TlsIdentity {
  std::string cert_chain_pem;
  std::string key_pem;
};

// One accepted WebSocket connection. Every member is safe to call from any thread.
class WebSocketSession {
 public:
  virtual ~WebSocketSession() = default;
  // The upgrade request.
  virtual const RecordedRequest& request() const = 0;
  // Queues a text frame; frames go out in the order queued. Ignored once closed.
  virtual void send_text(std::string text) = 0;
  // The same, then tells whether the frame was handed to the connection in full (true) or
  // never will be (false: closed before or while writing).
  virtual void send_text_then(std::string text, std::function<void(bool written)> done) = 0;
  // Sends a close frame (normal closure) after the queued frames.
  virtual void close() = 0;
  // Drops the TCP connection at once, without a close frame.
  virtual void abort() = 0;
  virtual bool is_open() const = 0;
  // Once the session has ended: the code of the close frame the client sent (1005 when it
  // carried none), or nothing when the client's side went without one (EOF, reset).
  virtual std::optional<std::uint16_t> client_close_code() const = 0;
  // Text frames received so far, in order.
  virtual std::vector<std::string> received() const = 0;
  // Waits until at least `count` frames arrived; false on time-out.
  virtual bool wait_for_received(std::size_t count, std::chrono::milliseconds timeout) const = 0;
};

struct WebSocketHandlers {
  // Decides about the upgrade: nothing accepts it; a reply refuses it with that reply.
  std::function<std::optional<HttpReply>(const RecordedRequest&)> accept;
  std::function<void(const std::shared_ptr<WebSocketSession>&)> on_open;
  std::function<void(const std::shared_ptr<WebSocketSession>&, const std::string&)> on_text;
  std::function<void(const std::shared_ptr<WebSocketSession>&)> on_close;
};

class HttpServer {
 public:
  HttpServer();
  explicit HttpServer(TlsIdentity tls);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds 127.0.0.1 (a fresh port the first time, the same port after a stop) and serves.
  void start();
  // Closes the listener and every open connection; routes and the log are kept. What had
  // arrived by then is taken in first (a handler may run), as far as it goes without waiting;
  // what the stop cut off is told by cut_by_last_stop().
  void stop();
  void restart();
  bool running() const;

  std::uint16_t port() const;
  // "http://127.0.0.1:PORT" (https with TLS), without a trailing slash.
  std::string base_url() const;

  // Later registrations for the same method and path replace earlier ones.
  void route(std::string method, std::string path, HttpHandler handler);
  // A fixed reply for every method on `path`.
  void script(std::string path, HttpReply reply);
  // Answers requests no route matches (default: 404 "not found").
  void set_fallback(HttpHandler handler);
  void on_websocket(std::string path, WebSocketHandlers handlers);
  // Serves CONNECT requests by tunnelling to 127.0.0.1 at `port` (or at the port named in the
  // request when none is given), as an HTTP proxy does for HTTPS.
  void enable_connect_tunnel(std::optional<std::uint16_t> port = std::nullopt);

  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_to(std::string_view path) const;
  std::size_t request_count() const;
  std::optional<RecordedRequest> last_request() const;
  void clear_requests();
  // The requests the last stop() cut off, in no particular order.
  std::vector<CutRequest> cut_by_last_stop() const;
  // Stops (or resumes) logging requests, for load tests that send many.
  void set_recording(bool on);
  // Waits until the log holds at least `count` requests; false on time-out.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace vrr::test
