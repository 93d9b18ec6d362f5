// Placeholder until the AI round trip lands.
#include "signalr/bridge.hpp"

#include "util/strings.hpp"

namespace vrr::signalr {

Task<Status> SignalRBridge::run_round_trip(EventContext) {
  co_return Status{};
}

Task<Status> SignalRBridge::send_quick_reply(std::string room_id, std::string text,
                                             std::int32_t kind,
                                             std::optional<std::string> reply_to) {
  auto posted = co_await client.add_room_comment(room_id, text, kind, std::move(reply_to),
                                                 std::nullopt, std::nullopt);
  if (posted && *posted) {
    auto processed = co_await processed_comments->lock();
    processed->insert(**posted);
  }
  {
    auto replies = co_await recent_replies->lock();
    replies->push(trim_copy(text));
  }
  co_return Status{};
}

}  // namespace vrr::signalr
