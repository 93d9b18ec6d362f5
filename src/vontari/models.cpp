#include "vontari/models.hpp"

#include "lib_src/fmt.hpp"
#include "util/strings.hpp"

namespace vrr::vontari {

namespace {

// For a "labels" member holding 3 this reads: invalid type for field `labels`: expected an array,
// found integer `3`.
Error member_type_error(std::string_view member, std::string_view expected, const Json& found) {
  return Error(fmt::format("invalid type for field `{}`: expected {}, found {}", member, expected,
                           json_type_phrase(found)),
               ErrorKind::InvalidData);
}

// An optional nested record: absent or null give none.
template <class T>
Result<std::optional<T>> read_opt_record(const JsonNode& obj, Spellings spellings,
                                         Result<T> (*decode)(const JsonNode&)) {
  VRR_TRY(auto m, obj.member(spellings));
  if (!m || m->value().is_null()) return std::optional<T>();
  // Checked here, although the decoders check too, because only this place knows the member's
  // name; expect_object would name just the record type.
  if (!m->value().is_object()) {
    return member_type_error(*spellings.begin(), "an object", m->value());
  }
  VRR_TRY(T value, decode(*m));
  return std::optional<T>(std::move(value));
}

// An optional array of records: absent or null give none.
template <class T>
Result<std::optional<std::vector<T>>> read_opt_record_list(const JsonNode& obj, Spellings spellings,
                                                           Result<T> (*decode)(const JsonNode&)) {
  VRR_TRY(auto m, obj.member(spellings));
  if (!m || m->value().is_null()) return std::optional<std::vector<T>>();
  if (!m->value().is_array()) {
    return member_type_error(*spellings.begin(), "an array", m->value());
  }
  // An empty array gives a present but empty vector, which callers can tell apart from an absent
  // or null member.
  std::vector<T> out;
  for (std::size_t i = 0; i < m->value().size(); ++i) {
    // element() extends the pointer, for example to "/item/labels/0", so members repeated inside
    // this one element are found.
    JsonNode element = m->element(i);
    // A null element is refused like any other non-object, and one bad element fails the whole
    // list.
    if (!element.value().is_object()) {
      return member_type_error(*spellings.begin(), "an array of objects", element.value());
    }
    VRR_TRY(T value, decode(element));
    out.push_back(std::move(value));
  }
  return std::optional<std::vector<T>>(std::move(out));
}

template <class T>
Result<ApiResponse<T>> decode_envelope(std::string_view body,
                                       Result<T> (*decode)(const JsonNode&)) {
  VRR_TRY(StrictJson doc, parse_strict_json(body));
  // The root pointer must be empty, as that is the key under which the parse files the outermost
  // object's repeats. The nodes only point into doc, so doc has to outlive them; the decoded
  // records hold copies.
  JsonNode root(doc.value, &doc.duplicates, "");
  if (auto st = expect_object(root, "struct ApiResponse"); !st) return std::move(st).error();
  ApiResponse<T> out;
  VRR_TRY(out.status, read_opt_i32(root, {"status"}));
  VRR_TRY(out.message, read_opt_string(root, {"message"}));
  VRR_TRY(auto item, root.member({"item"}));
  // An absent or null item is still a success with status and message filled in, so callers must
  // test item before using it.
  if (item && !item->value().is_null()) {
    if (!item->value().is_object()) {
      return member_type_error("item", "an object", item->value());
    }
    VRR_TRY(T value, decode(*item));
    out.item = std::move(value);
  }
  return out;
}

}  // namespace

Result<LoginResponse> decode_login_response(const JsonNode& node) {
  // This check must come first: looking up a member in a non-object finds nothing, so an array or
  // a string would otherwise decode as a record with every field absent.
  if (auto st = expect_object(node, "struct LoginResponse"); !st) return std::move(st).error();
  LoginResponse r;
  VRR_TRY(r.token, read_opt_string(node, {"token"}));
  VRR_TRY(r.refresh_token, read_opt_string(node, {"refreshToken"}));
  VRR_TRY(r.id, read_opt_string(node, {"id"}));
  VRR_TRY(r.email, read_opt_string(node, {"email"}));
  VRR_TRY(r.name, read_opt_string(node, {"name"}));
  VRR_TRY(r.nickname, read_opt_string(node, {"nickname"}));
  return r;
}

Result<TaskLabel> decode_task_label(const JsonNode& node) {
  if (auto st = expect_object(node, "struct TaskLabel"); !st) return std::move(st).error();
  TaskLabel r;
  VRR_TRY(r.id, read_opt_string(node, {"id"}));
  VRR_TRY(r.name, read_opt_string(node, {"name"}));
  VRR_TRY(r.color, read_opt_string(node, {"color"}));
  return r;
}

Result<EventUserMini> decode_event_user(const JsonNode& node) {
  if (auto st = expect_object(node, "struct EventUserMini"); !st) return std::move(st).error();
  EventUserMini r;
  VRR_TRY(r.id, read_opt_string(node, {"id", "Id"}));
  VRR_TRY(r.name, read_opt_string(node, {"name", "Name"}));
  // Giving two of the three spellings at once, even with equal values, fails with "duplicate field
  // `nickname`".
  VRR_TRY(r.nickname, read_opt_string(node, {"nickname", "NickName", "Nickname"}));
  return r;
}

Result<TaskItem> decode_task_item(const JsonNode& node) {
  if (auto st = expect_object(node, "struct TaskItem"); !st) return std::move(st).error();
  TaskItem r;
  // The only member a task must have: an absent or null id fails the task, while the other fields
  // may be missing or null.
  VRR_TRY(r.id, read_required_string(node, {"id"}));
  VRR_TRY(r.job_title, read_opt_string(node, {"jobTitle"}));
  VRR_TRY(r.title, read_opt_string(node, {"title"}));
  VRR_TRY(r.description, read_opt_string(node, {"description"}));
  VRR_TRY(r.labels, read_opt_record_list<TaskLabel>(node, {"labels"}, &decode_task_label));
  VRR_TRY(r.users, read_opt_record_list<EventUserMini>(node, {"users"}, &decode_event_user));
  VRR_TRY(r.status, read_opt_i32(node, {"status"}));
  return r;
}

Result<CommentDocumentItem> decode_comment_document(const JsonNode& node) {
  if (auto st = expect_object(node, "struct CommentDocumentItem"); !st) {
    return std::move(st).error();
  }
  CommentDocumentItem r;
  VRR_TRY(r.id, read_opt_string(node, {"id", "Id"}));
  VRR_TRY(r.name, read_opt_string(node, {"name", "Name"}));
  VRR_TRY(r.extension, read_opt_string(node, {"extension", "Extension"}));
  // Absent counts as 0, but null is an error here, unlike for the string members above. Through
  // the document list that error also fails the comment or event around it.
  VRR_TRY(r.size, read_i64_or(node, {"size", "Size"}, 0));
  return r;
}

Result<CommentDetail> decode_comment_detail(const JsonNode& node) {
  if (auto st = expect_object(node, "struct CommentDetail"); !st) return std::move(st).error();
  CommentDetail r;
  VRR_TRY(r.id, read_opt_string(node, {"id", "Id"}));
  VRR_TRY(r.detail, read_opt_string(node, {"detail", "Detail"}));
  VRR_TRY(r.created_by, read_opt_string(node, {"created_by", "CreatedBy"}));
  VRR_TRY(r.documents, read_opt_record_list<CommentDocumentItem>(node, {"documents", "Documents"},
                                                                 &decode_comment_document));
  VRR_TRY(r.mention_user_ids, read_string_list(node, {"mentionUserIds", "MentionUserIds"}));
  return r;
}

Result<SignalRInboxEvent> decode_inbox_event(const JsonNode& node) {
  if (auto st = expect_object(node, "struct SignalRInboxEvent"); !st) {
    return std::move(st).error();
  }
  SignalRInboxEvent r;
  VRR_TRY(r.dynamic_id, read_opt_string(node, {"dynamicId", "DynamicId"}));
  VRR_TRY(r.dynamic_type, read_opt_i32(node, {"dynamicType", "DynamicType"}));
  VRR_TRY(r.title, read_opt_string(node, {"title", "Title"}));
  // These four spellings fill one field, so an event with both "text" and "detail" is refused as a
  // duplicate of `text` rather than one of them being picked.
  VRR_TRY(r.text, read_opt_string(node, {"text", "Text", "detail", "Detail"}));
  VRR_TRY(r.description, read_opt_string(node, {"description", "Description"}));
  VRR_TRY(r.updated_by, read_opt_string(node, {"updatedBy", "UpdatedBy"}));
  VRR_TRY(r.created_by, read_opt_string(node, {"createdBy", "CreatedBy"}));
  VRR_TRY(r.sender_user_id, read_opt_string(node, {"senderUserId", "SenderUserId"}));
  VRR_TRY(r.updated_user,
          read_opt_record<EventUserMini>(node, {"updatedUser", "UpdatedUser"}, &decode_event_user));
  VRR_TRY(r.created_user,
          read_opt_record<EventUserMini>(node, {"createdUser", "CreatedUser"}, &decode_event_user));
  VRR_TRY(r.sender_name, read_opt_string(node, {"senderName", "SenderName"}));
  // A lone "messageId" fills comment_id as well; together with "commentId" it is a duplicate.
  VRR_TRY(r.comment_id,
          read_opt_string(node, {"commentId", "CommentId", "messageId", "MessageId"}));
  VRR_TRY(r.id, read_opt_string(node, {"id", "Id"}));
  VRR_TRY(r.documents, read_opt_record_list<CommentDocumentItem>(node, {"documents", "Documents"},
                                                                 &decode_comment_document));
  VRR_TRY(r.mention_user_ids, read_string_list(node, {"mentionUserIds", "MentionUserIds"}));
  return r;
}

// The node borrows value just for this call. With no duplicate table the nodes also skip building
// pointers.
Result<SignalRInboxEvent> decode_inbox_event(const Json& value) {
  return decode_inbox_event(JsonNode(value, nullptr, ""));
}

Result<ApiResponse<LoginResponse>> decode_login_envelope(std::string_view body) {
  return decode_envelope<LoginResponse>(body, &decode_login_response);
}

Result<ApiResponse<TaskItem>> decode_task_envelope(std::string_view body) {
  return decode_envelope<TaskItem>(body, &decode_task_item);
}

Result<ApiResponse<CommentDetail>> decode_comment_envelope(std::string_view body) {
  return decode_envelope<CommentDetail>(body, &decode_comment_detail);
}

bool TaskItem::is_assigned_to(std::string_view user_id) const {
  if (!users) return false;
  for (const EventUserMini& u : *users) {
    // A user without an id is skipped, so an empty user_id does not match one whose id is missing.
    if (u.id && *u.id == user_id) return true;
  }
  return false;
}

bool TaskItem::has_label(std::string_view label_name) const {
  if (!labels) return false;
  for (const TaskLabel& l : *labels) {
    if (l.name && iequals_ascii(*l.name, label_name)) return true;
  }
  return false;
}

// Goes by presence, not content: absent and null fall through to the next source, but an empty
// string is returned as it is. With created_by "u1" and an updated_user whose id is "u2", the
// result is "u2".
std::optional<std::string> SignalRInboxEvent::get_author_id() const {
  if (updated_by) return updated_by;
  if (updated_user && updated_user->id) return updated_user->id;
  if (sender_user_id) return sender_user_id;
  if (created_by) return created_by;
  if (created_user && created_user->id) return created_user->id;
  return std::nullopt;
}

// The order differs from get_author_id: sender_name comes before the updated and created users.
// The plain updated_by and created_by ids have no name beside them, so an event can have an author
// id and no author name.
std::optional<std::string> SignalRInboxEvent::get_author_name() const {
  if (sender_name) return sender_name;
  if (updated_user && updated_user->name) return updated_user->name;
  if (created_user && created_user->name) return created_user->name;
  return std::nullopt;
}

}  // namespace vrr::vontari
