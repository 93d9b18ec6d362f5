#include "vontari/client_requests.hpp"

#include "lib_src/fmt.hpp"
#include "util/strings.hpp"
#include "vontari/models_json.hpp"

#include <algorithm>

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

namespace {

std::string task_title(const Json& task, Lang lang) {
  const Json* found = nullptr;
  if (task.is_object()) {
    if (auto it = task.find("jobTitle"); it != task.end()) {
      found = &*it;
    } else if (auto t = task.find("title"); t != task.end()) {
      found = &*t;
    }
  }
  if (found != nullptr && found->is_string()) return found->get<std::string>();
  return std::string(tr(lang, "Untitled Task", "Başlıksız Görev"));
}

std::string due_part(const Json& task, Lang lang) {
  if (!task.is_object()) return {};
  auto it = task.find("deadLine");
  if (it == task.end() || !it->is_string()) return {};
  std::string value = it->get<std::string>();
  // A cut inside a multi-byte character moves back to its start.
  std::size_t cut = std::min<std::size_t>(10, value.size());
  while (cut > 0 && cut < value.size() && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  return fmt::format(" *({}: {})*", tr(lang, "Due", "Son Tarih"), value.substr(0, cut));
}

}  // namespace

std::string open_tasks_summary_text(std::string_view body, Lang lang) {
  auto json = parse_json_loose(body);
  const Json* items = nullptr;
  if (json && json->is_object()) {
    auto it = json->find("item");
    if (it != json->end() && it->is_array() && !it->empty()) items = &*it;
  }
  if (items == nullptr) {
    return std::string(tr(lang,
                          "📋 **Daily Summary:** There are currently no open tasks assigned to me.",
                          "📋 **Günlük Özet:** Şu anda üzerime atanmış açık görev bulunmuyor."));
  }
  std::string out = fmt::format(fmt::runtime(tr(lang, "📋 **Open Tasks Summary ({} items):**\n\n",
                                                "📋 **Açık Görev Özeti ({} kayıt):**\n\n")),
                                items->size());
  for (std::size_t i = 0; i < items->size() && i < 10; ++i) {
    const Json& task = (*items)[i];
    out += fmt::format("{}. **{}**{}\n", i + 1, task_title(task, lang), due_part(task, lang));
  }
  return out;
}

}  // namespace vrr::vontari
