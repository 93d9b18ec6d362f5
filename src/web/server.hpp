#pragma once
// WebUiServer: the dashboard's HTTP/1.1 server on the loopback address. One request per
// connection, read by RequestReader, checked against the Host and Origin rules, then answered
// by its row of the route table (dashboard_routes.hpp) with one of the fixed framings; the
// event stream is the only reply that stays open. Shared by the accept loop and every
// connection.

#include "config/app_config.hpp"
#include "journal/journal_writer.hpp"
#include "metrics/bridge_metrics.hpp"
#include "bridge/task_event.hpp"
#include "util/async.hpp"
#include "web/connection_gate.hpp"
#include "web/dashboard_context.hpp"
#include "web/dashboard_services.hpp"
#include "web/event_channel.hpp"
#include "web/listener.hpp"
#include "web/log_throttle.hpp"
#include "web/route_table.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vrr::web {

struct WebUiOptions {
  // Counted from the connection's acceptance: the request's header block must have arrived
  // within `head_limit`, its body within `body_limit` (what arrived by then is used), so a
  // client dribbling a byte every few seconds cannot hold its connection.
  std::chrono::milliseconds head_limit{10'000};
  std::chrono::milliseconds body_limit{30'000};
  // Connections that have not yet sent a complete request with the token; more are refused.
  std::size_t max_unauthorised{64};
  // The pause after a failed accept (a full descriptor table fails every accept at once).
  std::chrono::milliseconds accept_backoff{100};
  // An idle event stream gets ": ping" this often.
  std::chrono::milliseconds ping_period{15'000};
  // Opens a URL or local file in the browser (default: platform::open_in_browser).
  std::function<void(const std::string&)> open_browser;
  // What /healthz and /metrics report; the bridge of the process updates the same object
  // (a fresh one when empty).
  std::shared_ptr<metrics::BridgeMetrics> metrics;
  // The bridge's journal, which /api/usage sums; none answers that the journal is off.
  std::shared_ptr<journal::JournalWriter> journal;
};

class WebUiServer : public std::enable_shared_from_this<WebUiServer> {
 public:
  using SharedConfig = std::shared_ptr<AsyncShared<AppConfig>>;
  using RunningFlag = std::shared_ptr<AsyncShared<bool>>;

  // A fresh running flag (true) and event channel; `token` guards the API.
  static std::shared_ptr<WebUiServer> create(SharedConfig config, std::uint16_t port,
                                             std::string token, DashboardServices services,
                                             WebUiOptions options = {});

  // Prints the banner, opens the browser when asked, then accepts connections until stop().
  Task<void> start_with_listener(Listener listener, bool open_browser);
  // Ends the accept loop and every open event stream; open requests finish on their own.
  void stop();

  // One connection: one request, one reply (or an event stream), then closed.
  struct Connection;
  Task<void> handle_connection(std::shared_ptr<Connection> connection);

  // For the bridge: hands records to every open event stream.
  bridge::TaskEventSender event_sender() { return events->sender(); }
  // For the bridge: the metrics /healthz and /metrics serve.
  std::shared_ptr<metrics::BridgeMetrics> metrics() const { return options_.metrics; }

  SharedConfig config;
  RunningFlag running_flag;
  std::shared_ptr<EventChannel> events;
  std::uint16_t port = 0;

  const std::string& token() const { return context_.token; }
  std::string url() const;

 private:
  WebUiServer() = default;
  // The reply to a request: a refusal, or what its route answers (404 when none takes it).
  Task<Reply> answer(const HttpRequest& request, Connection& connection);
  // Writes the stream's head, then every record sent until the stream ends.
  Task<void> serve_events(std::shared_ptr<Connection> connection, std::string head);

  DashboardContext context_;
  RouteTable routes_;
  WebUiOptions options_;
  std::shared_ptr<CancelSignal> stopping_ = std::make_shared<CancelSignal>();
  std::shared_ptr<ConnectionGate> unauthorised_;
  LogThrottle accept_errors_;
  LogThrottle refusals_;
};

// "http://127.0.0.1:<port>".
std::string dashboard_url(std::uint16_t port);

// Opens the dashboard signed in: writes an owner-only HTML file that sends the browser to
// "<url>/#token=<token>" and opens that file, so the token never appears on a command line.
// Without a token (or when the file cannot be written) the plain URL is opened.
void open_dashboard(const std::string& url, const std::optional<std::string>& token,
                    const std::function<void(const std::string&)>& open_browser);

// The file open_dashboard writes: ~/.vontari/dashboard_open.html.
std::filesystem::path dashboard_open_file();

}  // namespace vrr::web
