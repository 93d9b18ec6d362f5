// Posting what the bridge owes a room, through the service's passing troubles: a post the
// service did not take is tried again, after renewing a session it refused, and one that
// could not be sent for lack of resources is tried again until the shortage passes.

#include "bridge/bridge.hpp"
#include "bridge/bridge_state.hpp"
#include "bridge/resource_shortage.hpp"
#include "util/log.hpp"
#include "util/timeout.hpp"

namespace vrr::bridge {

namespace {
auto logger() {
  return log::get("vontari_ro_rirado::signalr");
}
}  // namespace

Task<Result<std::optional<std::string>>> BridgeState::post_room_comment(
    std::string room_id, std::string text, std::int32_t kind, std::optional<std::string> reply_to,
    std::optional<std::vector<std::string>> file_ids) {
  const std::vector<std::chrono::milliseconds>& waits = settings->post_retry_waits;
  for (std::size_t attempt = 0;; ++attempt) {
    std::optional<std::vector<std::string>> no_mentions;
    std::optional<std::vector<std::string>> files = file_ids;
    auto posted = co_await client.add_room_comment(room_id, text, kind, reply_to,
                                                   std::move(no_mentions), std::move(files));
    if (posted) co_return posted;
    if (is_resource_shortage(posted.error())) {
      // Nothing reached the service: the answer is not lost to a full descriptor table.
      if (stop_requested()) co_return posted;
      logger()->warn("⚠️ Posting to room {} failed for lack of resources, trying again: {}",
                     room_id, posted.error().full_text());
      co_await sleep_unless_cancelled(shortage_wait(waits, attempt), stop_signal);
      continue;
    }
    const ErrorKind why = posted.error().root_kind();
    const bool not_taken = why == ErrorKind::Unavailable || why == ErrorKind::Unauthorized;
    if (!not_taken || attempt >= waits.size() || stop_requested()) co_return posted;
    logger()->warn("⚠️ Posting to room {} failed, trying again: {}", room_id,
                   posted.error().full_text());
    if (why == ErrorKind::Unauthorized) {
      // The service ended the session before the token said so: sign in again.
      AppConfig copy = co_await config->get();
      (void)co_await client.refresh_token(std::move(copy));
    }
    co_await sleep_unless_cancelled(waits[attempt], stop_signal);
  }
}

}  // namespace vrr::bridge
