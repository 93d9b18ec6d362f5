#pragma once
// The JSON the API routes read and write. Bodies are taken as objects and members by type;
// replies are compact, and text that is not valid UTF-8 is written with replacement
// characters rather than failing the reply. Objects built member by member come out with
// their keys in ascending order at every level.

#include "web/replies.hpp"
#include "web/request_reader.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vrr::web {

template <class J>
std::string json_text(const J& j) {
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

template <class J>
Reply object_reply(const J& j) {
  return json_reply(json_text(j));
}

// {"error":<error>,"success":false}
Reply failure_reply(std::string_view error);
// {"message":<message>,"success":true}
Reply message_reply(std::string_view message);

// The body as a JSON object; nothing when it is not one.
std::optional<nlohmann::json> body_object(const HttpRequest& request);
// A text member; a member of another type counts as absent.
std::optional<std::string> text_member(const nlohmann::json& j, const char* name);
// The text, or null.
nlohmann::json json_or_null(const std::optional<std::string>& value);

}  // namespace vrr::web
