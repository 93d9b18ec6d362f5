#include "vontari/client_requests.hpp"

#include "lib_src/fmt.hpp"
#include "util/strings.hpp"

namespace vrr::vontari {

FormFields room_comment_fields(const std::string& room_id, const std::string& text,
                               std::int32_t room_kind, const std::optional<std::string>& reply_to,
                               const std::optional<std::vector<std::string>>& mention_user_ids,
                               const std::optional<std::vector<std::string>>& file_ids) {
  FormFields f{
      {"DynamicId", room_id}, {"DynamicType", std::to_string(room_kind)},
      {"Detail", text},       {"LanguageCode", "TR"},
      {"CommentType", "4"},
  };
  if (reply_to) f.emplace_back("ReplyToId", *reply_to);
  // Direct messages have no mentions.
  if (room_kind != wire_value(RoomKind::DirectMessage) && mention_user_ids) {
    for (std::size_t i = 0; i < mention_user_ids->size(); ++i) {
      f.emplace_back(fmt::format("MentionUserIds[{}]", i), (*mention_user_ids)[i]);
    }
  }
  if (file_ids) {
    for (std::size_t i = 0; i < file_ids->size(); ++i) {
      f.emplace_back(fmt::format("PackageFiles[{}]", i), (*file_ids)[i]);
    }
  }
  return f;
}

std::string dm_room_id(const std::string& own_user_id, const std::string& target_user_id) {
  // Both participants must arrive at the same id, so the order depends on the ids and not on who
  // asks. The comparison is by bytes, not by number: "9" and "12" give "12-9".
  std::string target = trim_copy(target_user_id);
  const std::string& a = own_user_id;
  // std::string compares bytes as unsigned char, a prefix first.
  if (a <= target) return a + "-" + target;
  return target + "-" + a;
}

FormFields mark_as_read_fields(const std::string& room_id, std::int32_t room_kind,
                               const std::vector<std::string>& message_ids) {
  FormFields f{{"DynamicId", room_id}, {"DynamicType", std::to_string(room_kind)}};
  for (std::size_t i = 0; i < message_ids.size(); ++i) {
    f.emplace_back(fmt::format("MessageIds[{}]", i), message_ids[i]);
  }
  return f;
}

FormFields open_tasks_fields(Lang lang, const std::string& user_id) {
  return {
      {"Skip", "0"},
      {"Take", "15"},
      {"Status", "0"},
      {"LanguageCode", lang == Lang::En ? "EN" : "TR"},
      {"AssignedUserId", user_id},
  };
}

}  // namespace vrr::vontari
