#pragma once
// Reading the service's answers: status texts for error messages and the few members that
// the client takes out of loosely typed bodies. Pure functions over the response text.

#include "util/error.hpp"
#include "vontari/models_json.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrr::vontari {

struct Profile;
struct OpenTask;

// "404 Not Found": the number and the standard reason phrase (the number alone when the
// status has none).
std::string status_line(unsigned status);

// The error text of a refused token exchange: the first of the body's `statusTexts` with the
// status, else the status and the body.
std::string token_exchange_failure_text(unsigned status, std::string_view body);

// The token of a token-exchange answer: `item` itself when it is a string, else its `Token`
// or (without `Token`) its `token` member when that is a string.
std::optional<std::string> exchange_token_from_item(const Json& body);

// The profile inside a MyProfile answer; errors carry the texts of the sign-in flow.
Result<Profile> profile_from_body(std::string_view body);

// `item.id`, else `item.Id`, when it is a string; a body that is not JSON gives nothing.
std::optional<std::string> item_id_from_body(std::string_view body);

// The string elements of an `item` array, in order; anything else gives an empty list.
std::vector<std::string> string_items_from_body(std::string_view body);

// The tasks of a MultipleGet answer's `item` array, in order (an element that is not an object
// gives a task with nothing known); anything else gives an empty list.
std::vector<OpenTask> open_tasks_from_body(std::string_view body);

}  // namespace vrr::vontari
