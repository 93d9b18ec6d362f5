#pragma once
// Reading the payload of the service's access tokens (JWTs). The signature is never checked:
// the runner only needs the expiry and the user id, and the service checks the rest.

#include "vontari/models_json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vrr::vontari {

// The JSON payload (second part, base64url), or nothing when the token has none.
std::optional<Json> decode_jwt_payload(std::string_view token);

// True when the token has no payload, or expires within `margin_seconds` of `now_unix`.
// A payload without a usable `exp` counts as never expiring.
bool is_jwt_expiring_soon(std::string_view token, std::int64_t margin_seconds,
                          std::int64_t now_unix);
// The same against the system clock.
bool is_jwt_expiring_soon(std::string_view token, std::int64_t margin_seconds);

// The user id of the payload's first present id claim, when that claim is a string.
std::optional<std::string> jwt_user_id(const Json& payload);

}  // namespace vrr::vontari
