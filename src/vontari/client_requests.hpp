#pragma once
// The form fields of the service's comment, read-mark and task-list requests, in the order the
// service expects them, and the direct-message room id.

#include "i18n/lang.hpp"
#include "vontari/room_kind.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vrr::vontari {

using FormFields = std::vector<std::pair<std::string, std::string>>;

FormFields room_comment_fields(const std::string& room_id, const std::string& text,
                               std::int32_t room_kind, const std::optional<std::string>& reply_to,
                               const std::optional<std::vector<std::string>>& mention_user_ids,
                               const std::optional<std::vector<std::string>>& file_ids);

// "{low}-{high}" of the two user ids in byte-wise order; the target is trimmed first.
std::string dm_room_id(const std::string& own_user_id, const std::string& target_user_id);

FormFields mark_as_read_fields(const std::string& room_id, std::int32_t room_kind,
                               const std::vector<std::string>& message_ids);

// The open tasks assigned to the user, at most 15, with their texts in the given language.
FormFields open_tasks_fields(Lang lang, const std::string& user_id);

}  // namespace vrr::vontari
