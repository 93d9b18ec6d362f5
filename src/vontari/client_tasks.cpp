// Tasks: one task by id and the open tasks assigned to the user.

#include "vontari/client.hpp"
#include "vontari/client_files.hpp"
#include "vontari/client_request.hpp"
#include "vontari/client_requests.hpp"
#include "vontari/client_responses.hpp"
#include "vontari/client_state.hpp"

namespace vrr::vontari {

Task<Result<TaskItem>> VontariClient::get_task(std::string task_id) {
  // The id is encoded as one path segment: "a/b" becomes "a%2Fb" and can't change which endpoint
  // is called.
  VRR_CO_TRY(http::Request req, authorised("GET",
                                           state_->base_url + "/api/ToDoJob/Job/" +
                                               percent_encode_path_segment(task_id) + "/TR",
                                           auth_headers()));
  auto resp = co_await send(std::move(req));
  if (!resp) co_return std::move(resp).error().context("Failed to fetch task");
  // An answer with an error status is still a successful transfer, so it needs its own test after
  // the transport error above.
  if (!resp->is_success()) {
    co_return Error(
        "Fetch task failed (" + status_line(resp->status) + "): " + http::body_text(*resp),
        ErrorKind::Http);
  }
  auto envelope = decode_task_envelope(resp->body);
  if (!envelope) co_return std::move(envelope).error().context("Invalid task JSON");
  // A body that decodes but holds no item is reported as NotFound, which lets callers tell it from
  // malformed JSON.
  if (!envelope->item) co_return Error("Task not found in response", ErrorKind::NotFound);
  co_return std::move(*envelope->item);
}

Task<Result<std::vector<OpenTask>>> VontariClient::get_open_tasks(Lang lang) {
  VRR_CO_TRY(http::Request req,
             authorised("POST", state_->base_url + "/api/ToDoJob/MultipleGet", auth_headers()));
  req.form(open_tasks_fields(lang, user_id().value_or("")));
  auto resp = co_await send(std::move(req));
  if (!resp) co_return std::move(resp).error().context("Failed to fetch tasks for summary");
  if (!resp->is_success()) {
    co_return Error("Tasks summary request failed (" + status_line(resp->status) + ")",
                    ErrorKind::Http);
  }
  co_return open_tasks_from_body(resp->body);
}

}  // namespace vrr::vontari
