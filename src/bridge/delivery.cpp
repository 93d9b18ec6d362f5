// The run's answer into its room: the room marked read, the answer (or the engine's error, with
// a reaction on the message) posted as a reply with the files it links to.

#include "bridge/round_trip.hpp"

#include "bridge/message_journal.hpp"
#include "bridge/round_trip_texts.hpp"
#include "journal/journal_writer.hpp"
#include "providers/session_store.hpp"
#include "util/redact.hpp"
#include "util/strings.hpp"

namespace vrr::bridge {

std::string reply_text(const providers::ProviderOutput& output, Lang lang, bool interrupted) {
  // Errors carry addresses (a proxy, the local API server): no credentials into the room.
  std::string text =
      output.success
          ? trim_copy(output.content)
          : strip_url_credentials(error_comment_text(lang, output.provider_name, output.content));
  // A first run cut off by a restart: the room learns why the answer comes late.
  if (interrupted) text = interrupted_line(lang) + "\n\n" + text;
  return text;
}

// Read mark; the last marked message is what a failure reaction goes to.
Task<std::optional<std::string>> RoundTrip::mark_read() {
  std::optional<std::string> target = ev_.comment_id;
  std::vector<std::string> no_ids;
  auto marked = co_await bridge_.client.mark_as_read(ev_.room_id, ev_.kind, std::move(no_ids));
  if (marked && !marked->empty()) target = marked->back();
  co_return target;
}

Task<Reply> RoundTrip::compose_reply(providers::ProviderOutput output,
                                     std::optional<std::string> reaction_target) {
  // Counted whatever the answer: a failed run may have cost as much as a good one.
  if (output.usage) {
    bridge_.metrics->record_usage(
        engine_id_,
        metrics::Usage{output.usage->input_tokens.value_or(0),
                       output.usage->output_tokens.value_or(0), output.usage->cost_usd});
  }
  if (output.success) {
    if (!ev_.one_shot_model && output.model_name) {
      std::string engine(engine_id(plan_.engine));
      co_await providers::record_observed_model(engine, ev_.room_id, *output.model_name);
    }
  } else if (reaction_target) {
    std::string emoji = "⚠️";
    (void)co_await bridge_.client.toggle_reaction(*reaction_target, std::move(emoji));
  }
  Reply reply;
  reply.success = output.success;
  reply.text = reply_text(output, ev_.lang, ev_.interrupted);
  reply.usage = output.usage;
  co_return reply;
}

Task<RunOutcome> RoundTrip::deliver(Reply reply) {
  std::optional<std::vector<std::string>> package_files;
  if (!reply.file_ids.empty()) package_files = std::move(reply.file_ids);
  // On disk before the post goes out: a restart never posts an answer twice.
  if (bridge_.journal) co_await bridge_.journal->mark_post_started(ev_.journal_key);
  auto posted = co_await bridge_.post_room_comment(ev_.room_id, reply.text, ev_.kind,
                                                   ev_.comment_id, std::move(package_files));
  RunOutcome out;
  out.answer = std::move(reply.text);
  out.uploads = std::move(reply.file_names);
  out.usage = reply.usage;
  if (!posted) {
    out.state = RunEnd::not_posted;
    out.detail = "the answer could not be posted: " + posted.error().full_text();
    out.status = std::move(posted).error();
    co_return out;
  }
  // Its echo is not taken for a message.
  if (*posted) {
    auto processed = co_await bridge_.processed_comments->lock();
    processed->insert(**posted);
  }
  out.state = reply.success ? RunEnd::answered : RunEnd::failed;
  if (!reply.success) out.detail = "the engine failed";
  co_return out;
}

Task<Status> BridgeState::send_quick_reply(std::string room_id, std::string text, std::int32_t kind,
                                           std::optional<std::string> reply_to) {
  std::optional<std::vector<std::string>> no_files;
  auto posted =
      co_await post_room_comment(room_id, text, kind, std::move(reply_to), std::move(no_files));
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

}  // namespace vrr::bridge
