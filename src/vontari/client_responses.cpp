#include "vontari/client_responses.hpp"

#include "vontari/client.hpp"

#include <boost/beast/http/status.hpp>

namespace vrr::vontari {

std::string status_line(unsigned status) {
  namespace bh = boost::beast::http;
  bh::status s = bh::int_to_status(status);
  // Codes the library has no name for come back as unknown: 404 gives "404 Not Found", 299 just
  // "299".
  if (s == bh::status::unknown) return std::to_string(status);
  return std::to_string(status) + " " + std::string(bh::obsolete_reason(s));
}

std::string token_exchange_failure_text(unsigned status, std::string_view body) {
  if (auto json = parse_json_loose(body); json && json->is_object()) {
    auto it = json->find("statusTexts");
    // A body of {"statusTexts":["Expired"]} with status 401 gives "Expired (401 Unauthorized)".
    if (it != json->end() && it->is_array() && !it->empty() && (*it)[0].is_string()) {
      return (*it)[0].get<std::string>() + " (" + status_line(status) + ")";
    }
  }
  return "TokenExchange failed (" + status_line(status) + "): " + std::string(body);
}

std::optional<std::string> exchange_token_from_item(const Json& body) {
  if (!body.is_object()) return std::nullopt;
  auto item = body.find("item");
  if (item == body.end()) return std::nullopt;
  if (item->is_string()) return item->get<std::string>();
  if (!item->is_object()) return std::nullopt;
  auto upper = item->find("Token");
  if (upper != item->end()) {
    if (upper->is_string()) return upper->get<std::string>();
    // A "Token" that is not a string ends the search; "token" is tried only when "Token" is
    // absent.
    return std::nullopt;
  }
  auto lower = item->find("token");
  if (lower != item->end() && lower->is_string()) return lower->get<std::string>();
  return std::nullopt;
}

namespace {

// The first present of the spellings; nothing when none is.
const Json* first_member(const Json& obj, std::string_view a, std::string_view b) {
  // The pointer refers into `obj` and is valid only as long as that document lives.
  if (!obj.is_object()) return nullptr;
  if (auto it = obj.find(std::string(a)); it != obj.end()) return &*it;
  if (auto it = obj.find(std::string(b)); it != obj.end()) return &*it;
  return nullptr;
}

// Present but not a string gives an empty text, as does absence.
std::string text_member(const Json& obj, std::string_view a, std::string_view b) {
  const Json* v = first_member(obj, a, b);
  return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

}  // namespace

Result<Profile> profile_from_body(std::string_view body) {
  auto json = parse_json_loose(body);
  if (!json) return Error("Invalid profile JSON", ErrorKind::InvalidData);
  // Only the presence of "item" is required. If it is null or another non-object, the lookups
  // below find nothing and the profile has empty texts and is no assistant.
  const Json* item = json->is_object() && json->contains("item") ? &(*json)["item"] : nullptr;
  if (item == nullptr) return Error("Missing item in profile response", ErrorKind::InvalidData);

  Profile p;
  p.id = text_member(*item, "id", "Id");
  p.name = text_member(*item, "name", "Name");
  p.nickname = text_member(*item, "nickname", "Nickname");
  if (const Json* e = first_member(*item, "email", "Email"); e != nullptr && e->is_string()) {
    p.email = e->get<std::string>();
  }
  // A boolean flag wins over the user type: false with a type of 4 is not an assistant. The type
  // counts only when the flag is missing or not a boolean.
  const Json* flag = first_member(*item, "isAssistant", "IsAssistant");
  if (flag != nullptr && flag->is_boolean()) {
    p.is_assistant = flag->get<bool>();
  } else {
    const Json* type = first_member(*item, "userType", "UserType");
    p.is_assistant = type != nullptr && type->is_number_integer() && *type == 4;
  }
  return p;
}

std::optional<std::string> item_id_from_body(std::string_view body) {
  auto json = parse_json_loose(body);
  if (!json || !json->is_object()) return std::nullopt;
  auto item = json->find("item");
  if (item == json->end() || !item->is_object()) return std::nullopt;
  if (auto id = item->find("id"); id != item->end()) {
    // A non-string "id" gives nothing, without a look at "Id".
    return id->is_string() ? std::optional(id->get<std::string>()) : std::nullopt;
  }
  if (auto id = item->find("Id"); id != item->end() && id->is_string()) {
    return id->get<std::string>();
  }
  return std::nullopt;
}

std::vector<std::string> string_items_from_body(std::string_view body) {
  std::vector<std::string> out;
  auto json = parse_json_loose(body);
  if (!json || !json->is_object()) return out;
  auto item = json->find("item");
  if (item == json->end() || !item->is_array()) return out;
  for (const Json& e : *item) {
    // Other elements are skipped, so ["a", 3, "b"] gives two entries and positions may differ from
    // the array's.
    if (e.is_string()) out.push_back(e.get<std::string>());
  }
  return out;
}

namespace {

std::optional<std::string> string_member(const Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::vector<OpenTask> open_tasks_from_body(std::string_view body) {
  std::vector<OpenTask> tasks;
  auto json = parse_json_loose(body);
  if (!json || !json->is_object()) return tasks;
  auto items = json->find("item");
  if (items == json->end() || !items->is_array()) return tasks;
  for (const Json& item : *items) {
    OpenTask task;
    if (item.is_object()) {
      task.title = item.contains("jobTitle") ? string_member(item, "jobTitle")
                                             : string_member(item, "title");
      task.deadline = string_member(item, "deadLine");
    }
    tasks.push_back(std::move(task));
  }
  return tasks;
}

}  // namespace vrr::vontari
