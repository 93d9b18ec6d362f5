#pragma once
// The real-time hub of the fake service: /inboxhub with the JSON hub protocol as the runner
// sees it (handshake answer, records ended by RS, several records per message, keep-alive
// pings at a configurable interval, the access token checked on upgrade). Every client frame
// is recorded; tests push invocations, ForceDisconnect, close frames and abrupt drops.
// Stopping and restarting the server goes through the service's server().

#include "fakes/fake_vontari_service.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vrr::test {

class FakeHub {
 public:
  // Mounts the hub on the service; pings every `ping_interval` (zero: never).
  explicit FakeHub(FakeVontariService& service,
                   std::chrono::milliseconds ping_interval = std::chrono::seconds(15));
  ~FakeHub();
  FakeHub(const FakeHub&) = delete;
  FakeHub& operator=(const FakeHub&) = delete;

  void set_ping_interval(std::chrono::milliseconds interval);
  // The text answered to a handshake (default "{}"); RS is added.
  void set_handshake_answer(std::string answer);
  // Refuse every upgrade with this status (0: accept by token again).
  void refuse_upgrades(unsigned status);

  // Upgrade requests seen, including refused ones.
  std::size_t upgrade_attempts() const;
  // Connections accepted so far, and those still open.
  std::size_t connections() const;
  std::size_t open_connections() const;
  // Handshakes answered so far.
  std::size_t handshakes() const;
  bool wait_for_connections(std::size_t count, std::chrono::milliseconds timeout) const;
  bool wait_for_handshakes(std::size_t count, std::chrono::milliseconds timeout) const;
  // Waits until no connection is open.
  bool wait_for_no_connection(std::chrono::milliseconds timeout) const;

  // Every text frame clients sent, in arrival order.
  std::vector<std::string> frames() const;
  // Waits until some frame satisfies `pred`.
  bool wait_for_frame(const std::function<bool(const std::string&)>& pred,
                      std::chrono::milliseconds timeout) const;
  // How each connection ended, in the order they ended: the code of the client's close frame,
  // or nothing when the client went without one (see WebSocketSession::client_close_code).
  std::vector<std::optional<std::uint16_t>> close_codes() const;
  // The access tokens of the accepted upgrades, in order.
  std::vector<std::string> tokens() const;

  // To every open connection: one invocation record.
  void push_invocation(const std::string& target, const nlohmann::json& arguments);
  // To every open connection whose handshake was answered: one invocation record. `written`
  // is called once per such connection, true when the frame went out on it in full. Returns
  // the number of connections it was queued on.
  std::size_t push_invocation_tracked(const std::string& target, const nlohmann::json& arguments,
                                      std::function<void(bool written)> written);
  // To every open connection: a text frame as given (may hold several records or garbage).
  void send_raw(const std::string& text);
  void force_disconnect();
  // A close frame to every open connection.
  void close_all();
  // Drops every connection without a close frame.
  void drop_all();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vrr::test
