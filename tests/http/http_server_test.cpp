// The test server itself, driven over plain sockets so that its faults are not confused with
// the client's.

#include "fakes/http_server.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace vrr::test {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// Sends raw bytes and reads until the server closes the connection.
std::string exchange(std::uint16_t port, const std::string& request) {
  asio::io_context ioc;
  tcp::socket socket(ioc);
  socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  asio::write(socket, asio::buffer(request));
  std::string out;
  boost::system::error_code ec;
  // The end of the connection is reported through ec, where the throwing overload would raise it
  // as an exception. Whatever arrived before stays in out. A request must therefore ask for
  // Connection: close or hit a dropped reply, or this read would wait on a connection kept open.
  asio::read(socket, asio::dynamic_buffer(out), ec);
  return out;
}

TEST(HttpServer, RoutesRecordsAndDecodesBodies) {
  HttpServer server;
  server.route("POST", "/form", [](const RecordedRequest& r) {
    return HttpReply::text(201, "got " + r.form_field("b").value_or("?"));
  });
  server.start();

  // Covers three decoding rules at once: + becomes a space, %21 becomes an exclamation mark, so b
  // reads "x y!", and c without an equals sign is kept as a field with an empty value.
  std::string body = "a=1&b=x+y%21&c";
  std::string reply =
      exchange(server.port(),
               "POST /form?q=%2F1 HTTP/1.1\r\nHost: h\r\n"
               "Content-Type: application/x-www-form-urlencoded\r\n"
               "Content-Length: " +
                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  EXPECT_EQ(reply.substr(0, 21), "HTTP/1.1 201 Created\r");
  EXPECT_NE(reply.find("\r\n\r\ngot x y!"), std::string::npos);

  auto r = server.last_request();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->method, "POST");
  EXPECT_EQ(r->path, "/form");
  // query holds the text as it was sent, and query_param decodes it, turning %2F1 into /1.
  EXPECT_EQ(r->query, "q=%2F1");
  EXPECT_EQ(r->query_param("q"), "/1");
  EXPECT_EQ(r->header("content-type"), "application/x-www-form-urlencoded");
  auto form = r->form();
  ASSERT_EQ(form.size(), 3u);
  EXPECT_EQ(form[2], (std::pair<std::string, std::string>{"c", ""}));

  // Unknown paths answer 404 and are logged too.
  reply = exchange(server.port(), "GET /nope HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(reply.substr(0, 22), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(server.request_count(), 2u);
}

TEST(HttpServer, ParsesMultipartBodies) {
  std::string body =
      "--XyZ\r\nContent-Disposition: form-data; name=\"LanguageCode\"\r\n\r\nTR\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"File\"; filename=\"a b.txt\"\r\n"
      "Content-Type: text/plain\r\n\r\nline1\r\nline2\r\n--XyZ--\r\n";
  auto parts = parse_multipart(body, "XyZ");
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].name, "LanguageCode");
  EXPECT_EQ(parts[0].content, "TR");
  // A missing filename is reported as absent, which separates a plain field from an uploaded file.
  EXPECT_FALSE(parts[0].filename);
  EXPECT_EQ(parts[1].name, "File");
  EXPECT_EQ(parts[1].filename, "a b.txt");
  EXPECT_EQ(parts[1].content_type, "text/plain");
  // The line break inside the content is kept; the one directly before the boundary belongs to the
  // delimiter and is removed.
  EXPECT_EQ(parts[1].content, "line1\r\nline2");
}

TEST(HttpServer, ScriptedDropAndRestartOnTheSamePort) {
  HttpServer server;
  server.script("/drop", HttpReply::dropped());
  server.script("/chunked", [] {
    HttpReply r = HttpReply::text(200, "hello world");
    r.chunked = true;
    r.chunk_size = 4;
    return r;
  }());
  server.start();
  auto port = server.port();
  // No Connection: close is needed, since the drop itself ends the connection and an empty reply
  // shows that not even a status line was sent.
  EXPECT_EQ(exchange(port, "GET /drop HTTP/1.1\r\nHost: h\r\n\r\n"), "");
  std::string chunked =
      exchange(port, "GET /chunked HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
  EXPECT_NE(chunked.find("Transfer-Encoding: chunked"), std::string::npos);
  // The 11 bytes of "hello world" in chunks of 4 give "hell", "o wo" and "rld", each behind its
  // size, and a chunk of size zero ends the body.
  EXPECT_NE(chunked.find("4\r\nhell\r\n4\r\no wo\r\n3\r\nrld\r\n0\r\n\r\n"), std::string::npos);

  server.stop();
  EXPECT_FALSE(server.running());
  server.start();
  EXPECT_EQ(server.port(), port);
  EXPECT_EQ(exchange(port, "GET /drop HTTP/1.1\r\nHost: h\r\n\r\n"), "");
  // One drop came before the restart and one after it, so the request log has to survive stop and
  // start, just as the port does.
  EXPECT_EQ(server.requests_to("/drop").size(), 2u);
}

TEST(HttpServer, AStopTellsWhichRequestsItCutOff) {
  HttpServer server;
  server.route("GET", "/quick", [](const RecordedRequest&) { return HttpReply::text(200, "ok"); });
  server.route("POST", "/slow",
               [](const RecordedRequest&) { return HttpReply::text(201, "late").with_delay(10s); });
  server.start();
  asio::io_context ioc;
  auto open = [&] {
    tcp::socket s(ioc);
    s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.port()));
    return s;
  };
  // Answered in full and then idle: not cut off.
  tcp::socket idle = open();
  asio::write(idle, asio::buffer(std::string("GET /quick HTTP/1.1\r\nHost: h\r\n\r\n")));
  boost::beast::flat_buffer buf;
  boost::beast::http::response<boost::beast::http::string_body> res;
  // Reads exactly one response and leaves the socket open. exchange would not do here, because it
  // waits for the server to close, and the case needs a connection that is idle but alive.
  boost::beast::http::read(idle, buf, res);
  ASSERT_EQ(res.result_int(), 200u);
  // The body still on its way, and a head not yet whole.
  tcp::socket partial_body = open();
  asio::write(
      partial_body,
      asio::buffer(std::string("POST /form HTTP/1.1\r\nHost: h\r\nContent-Length: 100\r\n\r\nab")));
  tcp::socket partial_head = open();
  asio::write(partial_head, asio::buffer(std::string("POST /upload?x=1 HTTP/1.1\r\nHost: h\r\n")));
  // Handled, its reply held back.
  tcp::socket slow = open();
  asio::write(
      slow,
      asio::buffer(std::string("POST /slow HTTP/1.1\r\nHost: h\r\nContent-Length: 2\r\n\r\nhi")));
  // The finished /quick and /slow requests make up the two. Without this wait the stop could come
  // before /slow was handled, and its entry would then lack the 201.
  ASSERT_TRUE(server.wait_for_requests(2, 2s));

  server.stop();
  using Seen = std::tuple<std::string, std::string, std::optional<unsigned>>;
  std::vector<Seen> cut;
  for (const auto& c : server.cut_by_last_stop()) cut.emplace_back(c.method, c.path, c.status);
  // Sorting makes the comparison independent of the order in which the server lists the
  // connections it cut.
  std::sort(cut.begin(), cut.end());
  // A status is present where the handler had already chosen a reply, as for /slow, and absent
  // where the request was still arriving. The idle /quick connection does not appear, and /upload
  // is listed without its query.
  EXPECT_EQ(cut, (std::vector<Seen>{{"POST", "/form", std::nullopt},
                                    {"POST", "/slow", 201u},
                                    {"POST", "/upload", std::nullopt}}));

  // Each stop tells its own.
  server.start();
  server.stop();
  // Nothing was open during the second stop, so an empty list shows that the three earlier entries
  // were replaced and not carried along.
  EXPECT_TRUE(server.cut_by_last_stop().empty());
}

TEST(HttpServer, WebSocketSessions) {
  namespace beast = boost::beast;
  namespace websocket = beast::websocket;
  HttpServer server;
  std::shared_ptr<WebSocketSession> opened;
  // Guards opened, which the on_open handler writes while the server is running and the test reads
  // from its own thread.
  std::mutex m;
  std::atomic<bool> closed{false};
  WebSocketHandlers handlers;
  // An empty result lets the upgrade go ahead; a reply turns it down and is sent in place of the
  // 101.
  handlers.accept = [](const RecordedRequest& r) -> std::optional<HttpReply> {
    if (r.query_param("access_token") != "good") return HttpReply::text(401, "no");
    return std::nullopt;
  };
  handlers.on_open = [&](const std::shared_ptr<WebSocketSession>& s) {
    std::lock_guard lock(m);
    opened = s;
  };
  handlers.on_text = [](const std::shared_ptr<WebSocketSession>& s, const std::string& text) {
    s->send_text("echo:" + text);
  };
  handlers.on_close = [&](const std::shared_ptr<WebSocketSession>&) { closed = true; };
  server.on_websocket("/inboxhub", handlers);
  server.start();

  asio::io_context ioc;
  auto connect = [&](const std::string& target) {
    auto ws = std::make_unique<websocket::stream<tcp::socket>>(ioc);
    ws->next_layer().connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.port()));
    boost::system::error_code ec;
    websocket::response_type res;
    // Passing ec keeps a refused upgrade from throwing, so the caller can read the HTTP status
    // from res in both cases.
    ws->handshake(res, "127.0.0.1", target, ec);
    return std::make_pair(std::move(ws), res.result_int());
  };

  auto [refused, refused_status] = connect("/inboxhub?access_token=bad");
  EXPECT_EQ(refused_status, 401u);

  auto [ws, status] = connect("/inboxhub?access_token=good");
  ASSERT_EQ(status, 101u);
  ws->text(true);
  ws->write(asio::buffer(std::string("{\"type\":6}\x1e")));
  beast::flat_buffer buffer;
  ws->read(buffer);
  EXPECT_EQ(beast::buffers_to_string(buffer.data()), "echo:{\"type\":6}\x1e");
  // read appends to the buffer, so without this the next message would show up behind the echo.
  buffer.consume(buffer.size());

  std::shared_ptr<WebSocketSession> session;
  {
    std::lock_guard lock(m);
    session = opened;
  }
  ASSERT_TRUE(session);
  EXPECT_EQ(session->request().path, "/inboxhub");
  // Waiting first makes the check of received() independent of how far the server has got with its
  // own bookkeeping.
  EXPECT_TRUE(session->wait_for_received(1, 2s));
  EXPECT_EQ(session->received(), std::vector<std::string>{"{\"type\":6}\x1e"});

  // Pushed from the test's thread, in order, then a close frame.
  session->send_text("one");
  session->send_text("two");
  session->close();
  ws->read(buffer);
  EXPECT_EQ(beast::buffers_to_string(buffer.data()), "one");
  buffer.consume(buffer.size());
  ws->read(buffer);
  EXPECT_EQ(beast::buffers_to_string(buffer.data()), "two");
  buffer.consume(buffer.size());
  boost::system::error_code ec;
  // The close frame comes back as an error code and not as a message, after both texts sent before
  // it have been delivered.
  ws->read(buffer, ec);
  EXPECT_EQ(ec, websocket::error::closed);
  // The server's side finishes closing on its own time, so this polls for up to about one second,
  // 100 rounds of 10 ms, before the checks.
  for (int i = 0; i < 100 && session->is_open(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(session->is_open());
  EXPECT_TRUE(closed);

  // A session outliving its server is harmless.
  server.stop();
  // The test's shared_ptr keeps the session object alive after the stop, and sending on it then
  // has to be a call without effect, not a crash.
  session->send_text("ignored");
}

}  // namespace
}  // namespace vrr::test
