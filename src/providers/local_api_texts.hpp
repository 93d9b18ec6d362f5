#pragma once
// What the local model server engine says in the room, and the system prompt it sends, in the
// user's language.

#include "i18n/lang.hpp"

#include <string>
#include <string_view>

namespace vrr::providers::texts {

// The engine's name on its answers.
std::string local_api_name(Lang lang);
// The system message in front of every prompt.
std::string local_api_system_prompt(Lang lang);

// The server answered `status` with `body`.
std::string local_api_error(Lang lang, unsigned status, std::string_view body);
std::string local_api_empty_answer(Lang lang);
// The context of a parse failure, followed by (the start of) the server's text.
std::string invalid_json_response(Lang lang, std::string_view text);
// The context of a failure to read the answer's body.
std::string local_api_unreadable(Lang lang);
// The server at `base_url` could not be reached; `error` says why. The caller keeps the
// address's credentials out of it.
std::string local_api_unreachable(Lang lang, std::string_view base_url, std::string_view error);

}  // namespace vrr::providers::texts
