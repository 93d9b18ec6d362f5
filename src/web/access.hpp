#pragma once
// Who may talk to the dashboard. The port on 127.0.0.1 is reachable by every local user and by
// any web page the user visits, so a request must come from the dashboard's own origin, name
// the dashboard's own host (a rebinding page carries no Origin on same-origin GETs, but its
// Host is its own name), and, for the API, carry the dashboard token.

#include "util/error.hpp"
#include "web/request_reader.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vrr::web {

// No Origin is allowed; otherwise, trimmed and without trailing "/", it must be
// "http://127.0.0.1:<port>" or "http://localhost:<port>" (ASCII case-insensitive).
bool is_allowed_origin(const std::optional<std::string>& origin, std::uint16_t port);

// The Host header must be "127.0.0.1:<port>" or "localhost:<port>" (ASCII case-insensitive);
// a missing Host is refused.
bool is_allowed_host(const std::optional<std::string>& host, std::uint16_t port);

// The request's one Host header; nothing when it has none or more than one (which one a proxy
// in front or the browser took would be anyone's guess).
std::optional<std::string> single_host(const HttpRequest& request);

// Equal texts, compared in time that does not depend on where they differ.
bool constant_time_equals(std::string_view a, std::string_view b);

// "Authorization: Bearer <token>". Never a cookie: browsers send the cookies of 127.0.0.1 to
// every port of the computer, so any local server the user visits would receive it.
bool request_has_token(const HttpRequest& request, std::string_view token);

// Hex of HMAC-SHA256(token, "hello:<port>:<nonce>"): only a server holding the token can
// answer a nonce with it, and naming the port stops a server on another port from relaying
// the real dashboard's answer.
std::string hello_proof(std::string_view token, std::uint16_t port, std::string_view nonce);

// 16 to 128 characters of [0-9A-Za-z].
bool is_nonce_format(std::string_view text);

// `bytes` bytes from a secure random source, as lowercase hexadecimal.
Result<std::string> random_hex(std::size_t bytes);

// The value of the query parameter `name` ("a=1&token=x"), as sent.
std::optional<std::string> query_param(std::string_view query, std::string_view name);

// 64 lowercase hexadecimal characters.
bool is_token_format(std::string_view text);

// ~/.vontari/dashboard_token.
std::filesystem::path dashboard_token_path();
// The token file's content when it holds a well-formed token.
std::optional<std::string> read_dashboard_token();
// The stored token, or a new one from a secure random source written owner-only.
Result<std::string> load_or_create_dashboard_token();

}  // namespace vrr::web
