// Placeholder until the chat commands land.
#include "signalr/bridge.hpp"

namespace vrr::signalr {

Task<SignalRBridge::CommandOutcome> SignalRBridge::handle_commands(EventContext&) {
  co_return CommandOutcome::not_a_command;
}

}  // namespace vrr::signalr
