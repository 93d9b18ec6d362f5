// A message's attachments, fetched into the download cache and listed in the prompt. One that
// cannot be fetched is left out; one that failed for lack of resources is tried again, since
// the question would otherwise be answered without its file.

#include "bridge/round_trip.hpp"

#include "bridge/resource_shortage.hpp"
#include "bridge/round_trip_texts.hpp"
#include "util/log.hpp"
#include "util/timeout.hpp"

namespace vrr::bridge {

namespace {
auto logger() {
  return log::get("vontari_ro_rirado::signalr");
}
}  // namespace

Task<std::string> RoundTrip::fetch_attachments() {
  std::vector<std::filesystem::path> downloaded;
  std::size_t attempted = 0;
  for (const auto& doc : ev_.attachments) {
    if (!doc.id) continue;
    // What one message may cost in requests and disk is bounded.
    if (++attempted > kMaxAttachments) break;
    for (std::size_t tries = 0;; ++tries) {
      std::string file_name = doc.name.value_or(*doc.id);
      auto path = co_await bridge_.client.download_file_to_cache(*doc.id, std::move(file_name));
      if (path) {
        downloaded.push_back(std::move(*path));
        break;
      }
      if (!is_resource_shortage(path.error()) || bridge_.stop_requested()) break;
      logger()->warn(
          "⚠️ Downloading an attachment in {} failed for lack of resources, trying "
          "again: {}",
          ev_.room_id, path.error().full_text());
      co_await sleep_unless_cancelled(shortage_wait(bridge_.settings->post_retry_waits, tries),
                                      bridge_.stop_signal);
    }
  }
  co_return attachment_content(ev_.message_text, downloaded, plan_.in_shell);
}

}  // namespace vrr::bridge
