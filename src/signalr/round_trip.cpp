// Placeholder until the AI round trip lands.
#include "signalr/bridge.hpp"

namespace vrr::signalr {

Task<Status> SignalRBridge::run_round_trip(EventContext) {
  co_return Status{};
}

Task<Status> SignalRBridge::send_quick_reply(std::string, std::string, std::int32_t,
                                             std::optional<std::string>) {
  co_return Status{};
}

}  // namespace vrr::signalr
