// Comments: posting into rooms and direct messages, reading one, read marks and reactions.

#include "vontari/client.hpp"
#include "vontari/client_files.hpp"
#include "vontari/client_request.hpp"
#include "vontari/client_requests.hpp"
#include "vontari/client_responses.hpp"
#include "vontari/client_state.hpp"

namespace vrr::vontari {

namespace {

// The kind tells a caller what trying again needs: a 5xx means the service did not carry the
// request out, a 401 that the session must be renewed first.
Error failed_status(const std::string& what, const http::Response& resp) {
  // 401 gets a kind of its own, 503 becomes Unavailable, and the rest, such as 404, Http. A
  // request that got no response does not come through here: the methods below return send's own
  // error with context added.
  const ErrorKind kind = resp.status == 401   ? ErrorKind::Unauthorized
                         : resp.status >= 500 ? ErrorKind::Unavailable
                                              : ErrorKind::Http;
  return Error(what + " failed (" + status_line(resp.status) + "): " + http::body_text(resp), kind);
}

}  // namespace

// The headers are settled first, so a failure there returns before anything is sent. The return
// type keeps an error apart from a success that carries no id.
Task<Result<std::optional<std::string>>> VontariClient::add_room_comment(
    std::string room_id, std::string text, std::int32_t room_kind,
    std::optional<std::string> reply_to_id,
    std::optional<std::vector<std::string>> mention_user_ids,
    std::optional<std::vector<std::string>> file_ids) {
  VRR_CO_TRY(http::Request req,
             authorised("POST", state_->base_url + "/api/comment", auth_headers()));
  req.form(room_comment_fields(room_id, text, room_kind, reply_to_id, mention_user_ids, file_ids));
  auto resp = co_await send(std::move(req));
  if (!resp) co_return std::move(resp).error().context("Failed to post comment");
  if (!resp->is_success()) co_return failed_status("AddRoomComment", *resp);
  co_return item_id_from_body(resp->body);
}

Task<Result<std::optional<std::string>>> VontariClient::add_dm_comment(
    std::string target_user_id, std::string text, std::optional<std::string> reply_to_id) {
  // A direct message is a comment in a room whose id is made from both users' ids. The sender's id
  // is read from the session without a request, so a sign-in or get_my_profile() must have filled
  // it before.
  std::string room = dm_room_id(user_id().value_or(""), target_user_id);
  // Named arguments: GCC 12 destroys temporaries passed to a coroutine inside co_await twice.
  std::optional<std::vector<std::string>> no_mentions, no_files;
  // The posting and its error handling are add_room_comment's, so a refused direct message is
  // reported under the name AddRoomComment too.
  co_return co_await add_room_comment(std::move(room), std::move(text),
                                      wire_value(RoomKind::DirectMessage), std::move(reply_to_id),
                                      std::move(no_mentions), std::move(no_files));
}

Task<Result<CommentDetail>> VontariClient::get_comment(std::string comment_id) {
  // The id has to stay one path segment: "a/b" is sent as "a%2Fb", so a slash in it cannot address
  // another resource.
  VRR_CO_TRY(http::Request req, authorised("GET",
                                           state_->base_url + "/api/comment/" +
                                               percent_encode_path_segment(comment_id) + "/TR",
                                           auth_headers()));
  auto resp = co_await send(std::move(req));
  if (!resp) co_return std::move(resp).error().context("Failed to fetch comment detail");
  if (!resp->is_success()) co_return failed_status("Fetch comment", *resp);
  auto envelope = decode_comment_envelope(resp->body);
  if (!envelope) co_return std::move(envelope).error().context("Invalid comment JSON");
  // A successful answer without an item is NotFound, while a 404 status has already left through
  // failed_status as Http. A caller that cares about missing comments has to handle both.
  if (!envelope->item) co_return Error("Comment not found in response", ErrorKind::NotFound);
  co_return std::move(*envelope->item);
}

Task<Result<std::vector<std::string>>> VontariClient::mark_as_read(
    std::string room_id, std::int32_t room_kind, std::vector<std::string> message_ids) {
  VRR_CO_TRY(http::Request req,
             authorised("POST", state_->base_url + "/api/comment/MarkAsRead", auth_headers()));
  req.form(mark_as_read_fields(room_id, room_kind, message_ids));
  auto resp = co_await send(std::move(req));
  if (!resp) co_return std::move(resp).error().context("Failed to mark as read");
  if (!resp->is_success()) co_return failed_status("MarkAsRead", *resp);
  // These strings come from the service's answer, not from message_ids, so the list can differ
  // from the one sent.
  co_return string_items_from_body(resp->body);
}

Task<Status> VontariClient::toggle_reaction(std::string message_id, std::string emoji) {
  VRR_CO_TRY(http::Request req,
             authorised("POST", state_->base_url + "/api/comment/ToggleReaction", auth_headers()));
  req.form({{"MessageId", message_id}, {"Emoji", emoji}});
  auto resp = co_await send(std::move(req));
  if (!resp) co_return std::move(resp).error().context("Failed to toggle reaction");
  if (!resp->is_success()) co_return failed_status("ToggleReaction", *resp);
  // The answer's body is not read: success says that the request was accepted, not whether the
  // reaction is now set or removed.
  co_return Status{};
}

}  // namespace vrr::vontari
