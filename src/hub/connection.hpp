#pragma once
// One hub connection from connect to exit: opens the WebSocket with the session token,
// handshakes, then feeds the ticks, the hub's messages, the outgoing queue and the token's
// news to hub_step and carries its actions out, until one of them ends the connection.

#include "hub/framing.hpp"
#include "hub/hub_step.hpp"
#include "hub/hub_timings.hpp"
#include "hub/outgoing_queue.hpp"
#include "util/async.hpp"
#include "util/error.hpp"
#include "vontari/client.hpp"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vrr::hub {

struct HubOptions {
  HubTimings timings;
  // The service's address; the hub's is made from it.
  std::string api_url;
};

// What the connection asks of the program it serves. Called on the connection's strand; none
// may block it.
class HubDuties {
 public:
  virtual ~HubDuties() = default;
  // The handshake went out: the program can reach the service from now on.
  virtual void opened() = 0;
  // Whether the hub delivers events: from its answer to the handshake until the end.
  virtual void delivering(bool yes) = 0;
  // An inbox event, in the order the hub sent them.
  virtual void deliver(InboxInvocation invocation) = 0;
  // The configuration tick's duty; what it finds decides whether the connection goes on.
  virtual Task<ConfigCheck> config_tick() = 0;
  // The heartbeat tick's duty (presence, token renewal, tidying), started, not awaited.
  virtual void heartbeat() = 0;
  // The hub ended this device's connection: the program pauses.
  virtual Task<void> forced_off() = 0;
};

// Where the live connection's outgoing queue is kept for those who queue frames.
using QueueSlot = std::shared_ptr<AsyncShared<std::shared_ptr<OutgoingQueue>>>;

// One connection with `token`, on a strand of its own. Fails when the hub could not be reached
// or the handshake not sent; however it ends after that, it succeeds.
Task<Status> run_connection(HubOptions options, std::string token, vontari::VontariClient client,
                            QueueSlot slot, std::shared_ptr<HubDuties> duties);

}  // namespace vrr::hub
