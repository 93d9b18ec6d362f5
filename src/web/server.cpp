#include "web/server.hpp"

#include "lib_src/fmt.hpp"
#include "platform/open_browser.hpp"
#include "util/files.hpp"
#include "util/timeout.hpp"
#include "web/access.hpp"
#include "web/assets.hpp"
#include "web/dashboard_routes.hpp"
#include "web/dashboard_texts.hpp"
#include "web/event_routes.hpp"
#include "web/listener_impl.hpp"
#include "web/page_policy.hpp"
#include "web/replies.hpp"
#include "web/request_reader.hpp"
#include "web/web_log.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>

namespace vrr::web {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// With as_tuple an awaited operation yields its error code next to its result instead of throwing,
// so callers must test the code before using the result.
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

// Shutting down the sending side first tells the peer that the reply has ended. Errors are ignored
// because the peer may already have gone.
void close_socket(tcp::socket& socket) {
  boost::system::error_code ignored;
  socket.shutdown(tcp::socket::shutdown_send, ignored);
  socket.close(ignored);
}

}  // namespace

struct WebUiServer::Connection {
  Connection(tcp::socket s, ConnectionGate::Ticket t)
      : socket(std::move(s)), accepted(std::chrono::steady_clock::now()), ticket(std::move(t)) {}
  tcp::socket socket;
  std::chrono::steady_clock::time_point accepted;
  // Held until the connection has sent a complete request with the token.
  ConnectionGate::Ticket ticket;
};

std::string dashboard_url(std::uint16_t port) {
  return fmt::format("http://127.0.0.1:{}", port);
}

std::string WebUiServer::url() const {
  return dashboard_url(port);
}

std::shared_ptr<WebUiServer> WebUiServer::create(SharedConfig config, std::uint16_t port,
                                                 std::string token, DashboardServices services,
                                                 WebUiOptions options) {
  std::shared_ptr<WebUiServer> s(new WebUiServer());
  s->config = std::move(config);
  s->running_flag = std::make_shared<AsyncShared<bool>>(true);
  s->events = EventChannel::create();
  s->port = port;
  if (!options.open_browser) options.open_browser = &platform::open_in_browser;
  if (!options.metrics) options.metrics = std::make_shared<metrics::BridgeMetrics>();
  s->context_ = DashboardContext{
      .config = s->config,
      .running_flag = s->running_flag,
      .services = std::move(services),
      .port = port,
      .token = std::move(token),
      .page_policy = page_security_policy(as_text(asset_bytes("index.html"))),
      .metrics = options.metrics,
      .journal = options.journal,
  };
  s->routes_ = dashboard_routes();
  s->unauthorised_ = std::make_shared<ConnectionGate>(options.max_unauthorised);
  s->options_ = std::move(options);
  return s;
}

std::filesystem::path dashboard_open_file() {
  return vontari_dir() / "dashboard_open.html";
}

void open_dashboard(const std::string& url, const std::optional<std::string>& token,
                    const std::function<void(const std::string&)>& open_browser) {
  if (token) {
    std::string target = url + "/#token=" + *token;
    std::string page = fmt::format(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
        "<meta http-equiv=\"refresh\" content=\"0;url={0}\"><title>Vontari RO Rirado</title>"
        "</head><body><script>location.replace({1});</script>"
        "<a href=\"{0}\">Vontari RO Rirado</a></body></html>\n",
        target, nlohmann::json(target).dump());
    auto file = dashboard_open_file();
    if (write_file_atomic(file, page)) {
      open_browser(file.string());
      return;
    }
  }
  open_browser(url);
}

Task<void> WebUiServer::start_with_listener(Listener listener, bool open_browser) {
  AppConfig c = co_await config->get();
  std::string banner = texts::start_banner(c.resolved_language(), url(), open_browser);
  std::fputs(banner.c_str(), stdout);
  std::fflush(stdout);
  if (open_browser) open_dashboard(url(), context_.token, options_.open_browser);

  auto self = shared_from_this();
  auto impl = listener.impl;
  // The socket travels beside the result: a race's value must be default-constructible.
  using Slot = std::shared_ptr<std::optional<tcp::socket>>;
  auto accept_one = [](std::shared_ptr<Listener::Impl> impl,
                       Slot slot) -> Task<boost::system::error_code> {
    auto [ec, socket] = co_await impl->acceptor.async_accept(tuple_awaitable);
    if (!ec) slot->emplace(std::move(socket));
    co_return ec;
  };
  while (!stopping_->is_cancelled()) {
    auto slot = std::make_shared<std::optional<tcp::socket>>();
    auto accept = accept_one(impl, slot);
    auto accepted = co_await unless_cancelled(std::move(accept), stopping_);
    if (!accepted) break;
    boost::system::error_code ec = *accepted;
    if (!ec && !*slot) continue;
    if (ec) {
      if (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor) break;
      if (auto skipped = accept_errors_.pass(std::chrono::steady_clock::now())) {
        if (*skipped > 0) {
          logger()->error("TCP accept error: {} ({} more since the last line)", ec.message(),
                          *skipped);
        } else {
          logger()->error("TCP accept error: {}", ec.message());
        }
      }
      // A full descriptor table fails every accept at once: do not spin on it.
      co_await sleep_for(options_.accept_backoff);
      continue;
    }
    auto ticket = ConnectionGate::enter(unauthorised_);
    if (!ticket) {
      if (auto skipped = refusals_.pass(std::chrono::steady_clock::now())) {
        logger()->warn(
            "Dashboard connection refused: {} connections have not yet sent a "
            "request with the token ({} more refused since the last line)",
            options_.max_unauthorised, *skipped);
      }
      close_socket(**slot);
      continue;
    }
    auto connection = std::make_shared<Connection>(std::move(**slot), std::move(*ticket));
    // The task keeps the server alive; its errors end only this connection.
    auto serve = [](std::shared_ptr<WebUiServer> server,
                    std::shared_ptr<Connection> c) -> Task<void> {
      co_await server->handle_connection(std::move(c));
    };
    Task<void> task = serve(self, std::move(connection));
    asio::co_spawn(impl->acceptor.get_executor(), std::move(task), [](std::exception_ptr) {});
  }
  boost::system::error_code ignored;
  impl->acceptor.close(ignored);
}

// Cancelling wakes the accept loop out of its wait; closing the channel is what serve_events()
// notices through receiver->closed().
void WebUiServer::stop() {
  stopping_->cancel();
  events->close();
}

namespace {

// Reads one request with the reader's rules, in chunks of 4,096 bytes: the header block by
// `accepted + head_limit`, the body by `accepted + body_limit` (running out of time counts
// like the end of input). Nothing when the connection is to be closed without a reply.
Task<std::optional<HttpRequest>> read_http_request(tcp::socket& socket,
                                                   std::chrono::steady_clock::time_point accepted,
                                                   std::chrono::milliseconds head_limit,
                                                   std::chrono::milliseconds body_limit) {
  RequestReader reader;
  std::array<char, RequestReader::kReadChunk> buf;
  auto read_some = [](tcp::socket& s, std::array<char, RequestReader::kReadChunk>& b)
      -> Task<std::pair<boost::system::error_code, std::size_t>> {
    auto [ec, n] = co_await s.async_read_some(asio::buffer(b), tuple_awaitable);
    co_return std::pair{ec, n};
  };
  for (;;) {
    const auto deadline = accepted + (reader.has_head() ? body_limit : head_limit);
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) break;
    auto read = read_some(socket, buf);
    auto got = co_await with_timeout(std::move(read), left);
    // A read that timed out counts like the end of input.
    if (!got) break;
    auto [ec, n] = *got;
    if (ec == asio::error::eof) break;
    if (ec) co_return std::nullopt;
    if (reader.feed(std::string_view(buf.data(), n)) == RequestReader::Progress::Complete) break;
  }
  co_return reader.finish();
}

// Sends the head, then the tail if there is one. The buffers only refer to the reply, so the
// caller must keep it alive until this returns. False means a write failed and the rest was not
// sent.
Task<bool> write_reply(tcp::socket& socket, const Reply& reply) {
  auto [ec, n] = co_await asio::async_write(socket, asio::buffer(reply.head), tuple_awaitable);
  if (ec) co_return false;
  if (!reply.tail.empty()) {
    auto [ec2, n2] = co_await asio::async_write(
        socket, asio::buffer(reply.tail.data(), reply.tail.size()), tuple_awaitable);
    if (ec2) co_return false;
  }
  co_return true;
}

}  // namespace

Task<Reply> WebUiServer::answer(const HttpRequest& req, Connection& connection) {
  const std::optional<std::string> host = single_host(req);
  if (!host) co_return bad_request_reply();
  if (!is_allowed_origin(req.origin, port) || !is_allowed_host(host, port)) {
    co_return forbidden_reply();
  }
  if (req.method == "OPTIONS") co_return preflight_reply(req.origin, port);
  const Route* route = routes_.find(req.method, req.path);
  // An API path that no row takes asks for the token too: without it nothing tells which
  // paths exist.
  const bool needs_token =
      route != nullptr ? route->access == Access::Token : req.path.starts_with("/api/");
  if (needs_token) {
    if (!request_has_token(req, context_.token)) co_return unauthorized_reply();
    // The request showed the token: the connection no longer counts against the cap.
    connection.ticket.release();
  }
  if (route == nullptr) co_return not_found_reply();
  co_return co_await route->handler(context_, req);
}

Task<void> WebUiServer::handle_connection(std::shared_ptr<Connection> connection) {
  auto& socket = connection->socket;
  auto request = co_await read_http_request(socket, connection->accepted, options_.head_limit,
                                            options_.body_limit);
  if (!request) {
    close_socket(socket);
    co_return;
  }
  Reply reply = co_await answer(*request, *connection);
  if (reply.opens_event_stream) {
    co_await serve_events(std::move(connection), std::move(reply.head));
    co_return;
  }
  // A client that does not read its reply must not hold the connection either.
  (void)co_await with_timeout(write_reply(socket, reply), options_.body_limit);
  close_socket(socket);
}

Task<void> WebUiServer::serve_events(std::shared_ptr<Connection> connection, std::string head) {
  auto& socket = connection->socket;
  auto [ec, n] = co_await asio::async_write(socket, asio::buffer(head), tuple_awaitable);
  if (ec) co_return;
  auto receiver = co_await events->subscribe();
  for (;;) {
    auto record = co_await receiver->next(options_.ping_period);
    if (receiver->closed()) break;
    std::string text = record ? event_text(*record) : std::string(kEventPing);
    auto [wec, wn] = co_await asio::async_write(socket, asio::buffer(text), tuple_awaitable);
    if (wec) break;
  }
  close_socket(socket);
}

}  // namespace vrr::web
