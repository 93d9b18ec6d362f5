#pragma once
// The dashboard's fixed reply framings, byte for byte. Every reply but the event stream closes
// the connection after it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vrr::web {

// A reply as written: the head (status line, headers, blank line, and for most replies the
// body), then optionally a second write with bytes served straight from memory (the images).
struct Reply {
  std::string head;
  std::span<const unsigned char> tail;
};

Reply page_reply(std::string_view html);
Reply png_reply(std::span<const unsigned char> png);
Reply icon_reply(std::span<const unsigned char> ico);
Reply json_reply(std::string_view json);
// The pre-flight reply; echoes the origin, or "http://127.0.0.1:<port>" without one.
Reply preflight_reply(const std::optional<std::string>& origin, std::uint16_t port);
Reply forbidden_reply();
Reply not_found_reply();
// An /api/ request without the dashboard token.
Reply unauthorized_reply();
// After "/?token=<valid>": the token becomes a cookie and the browser goes to "/".
Reply token_cookie_reply(std::string_view token);
// The head of the endless event stream.
std::string event_stream_head();

// {"success":true}
Reply fixed_success_reply();

}  // namespace vrr::web
