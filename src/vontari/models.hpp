#pragma once
// The records the runner reads from the collaboration service. The service is inconsistent
// about the case of member names, so most members accept two spellings; a member given twice
// (also under two spellings) or with the wrong JSON type fails the whole record.

#include "util/error.hpp"
#include "vontari/models_json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrr::vontari {

template <class T>
struct ApiResponse {
  std::optional<std::int32_t> status;
  std::optional<std::string> message;
  std::optional<T> item;
};

struct LoginResponse {
  std::optional<std::string> token;
  std::optional<std::string> refresh_token;
  std::optional<std::string> id;
  std::optional<std::string> email;
  std::optional<std::string> name;
  std::optional<std::string> nickname;
};

struct TaskLabel {
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::optional<std::string> color;
};

struct EventUserMini {
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::optional<std::string> nickname;
};

struct TaskItem {
  std::string id;
  std::optional<std::string> job_title;
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::vector<TaskLabel>> labels;
  std::optional<std::vector<EventUserMini>> users;
  std::optional<std::int32_t> status;

  // Exact, case-sensitive id match among the assignees.
  bool is_assigned_to(std::string_view user_id) const;
  // Label name match without regard to ASCII case.
  bool has_label(std::string_view label_name) const;
};

// One task of the open-tasks list. Read loosely: a member of another type counts as absent.
struct OpenTask {
  // `jobTitle`, else (only when there is no `jobTitle` at all) `title`.
  std::optional<std::string> title;
  // `deadLine` as the service gives it.
  std::optional<std::string> deadline;
};

struct CommentDocumentItem {
  std::optional<std::string> id;
  std::optional<std::string> name;
  std::optional<std::string> extension;
  std::int64_t size = 0;
};

struct CommentDetail {
  std::optional<std::string> id;
  std::optional<std::string> detail;
  std::optional<std::string> created_by;
  std::optional<std::vector<CommentDocumentItem>> documents;
  std::vector<std::string> mention_user_ids;
};

struct SignalRInboxEvent {
  std::optional<std::string> dynamic_id;
  std::optional<std::int32_t> dynamic_type;
  std::optional<std::string> title;
  std::optional<std::string> text;
  std::optional<std::string> description;
  std::optional<std::string> updated_by;
  std::optional<std::string> created_by;
  std::optional<std::string> sender_user_id;
  std::optional<EventUserMini> updated_user;
  std::optional<EventUserMini> created_user;
  std::optional<std::string> sender_name;
  std::optional<std::string> comment_id;
  std::optional<std::string> id;
  std::optional<std::vector<CommentDocumentItem>> documents;
  std::vector<std::string> mention_user_ids;

  // The last editor first, so an edited message is attributed to whoever edited it.
  std::optional<std::string> get_author_id() const;
  std::optional<std::string> get_author_name() const;
};

// Decoding from a response body. Errors carry the reader's message, naming the member.
Result<ApiResponse<LoginResponse>> decode_login_envelope(std::string_view body);
Result<ApiResponse<TaskItem>> decode_task_envelope(std::string_view body);
Result<ApiResponse<CommentDetail>> decode_comment_envelope(std::string_view body);

// Decoding one record from a node of a parsed document. With a node of parse_strict_json
// repeated members are found too; a plain value still catches two spellings of one member.
Result<SignalRInboxEvent> decode_inbox_event(const JsonNode& node);
Result<SignalRInboxEvent> decode_inbox_event(const Json& value);
Result<TaskItem> decode_task_item(const JsonNode& node);
Result<CommentDetail> decode_comment_detail(const JsonNode& node);
Result<LoginResponse> decode_login_response(const JsonNode& node);
Result<EventUserMini> decode_event_user(const JsonNode& node);
Result<CommentDocumentItem> decode_comment_document(const JsonNode& node);
Result<TaskLabel> decode_task_label(const JsonNode& node);

}  // namespace vrr::vontari
