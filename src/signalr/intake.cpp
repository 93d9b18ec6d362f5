// Placeholder until event intake lands.
#include "signalr/bridge.hpp"

namespace vrr::signalr {

Task<Status> SignalRBridge::process_event(vontari::SignalRInboxEvent, std::optional<std::string>) {
  co_return Status{};
}

Task<std::shared_ptr<AsyncMutex>> SignalRBridge::get_room_lock(std::string room_id) {
  auto locks = co_await room_locks->lock();
  auto& lock = (*locks)[room_id];
  if (!lock) lock = std::make_shared<AsyncMutex>();
  co_return lock;
}

}  // namespace vrr::signalr
