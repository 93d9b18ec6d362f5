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
  std::span<const unsigned char> tail{};
  // The head of the event stream: the connection stays open for the events that follow.
  bool opens_event_stream = false;
};

// The page, with the Content-Security-Policy `policy`.
Reply page_reply(std::string_view html, std::string_view policy);
// The page's style sheet and script: checked again on every load, so that they never lag the
// page after an update.
Reply stylesheet_reply(std::span<const unsigned char> css);
Reply script_reply(std::span<const unsigned char> js);
Reply png_reply(std::span<const unsigned char> png);
Reply icon_reply(std::span<const unsigned char> ico);
Reply json_reply(std::string_view json);
// 503 with a JSON body: the service behind the route is not up (a monitor is not to cache it).
Reply unavailable_reply(std::string_view json);
// 200 with a body of the given type, not to be cached.
Reply text_reply(std::string_view content_type, std::string_view body);
// The pre-flight reply; echoes the origin, or "http://127.0.0.1:<port>" without one.
Reply preflight_reply(const std::optional<std::string>& origin, std::uint16_t port);
Reply forbidden_reply();
Reply not_found_reply();
// An /api/ request without the dashboard token.
Reply unauthorized_reply();
// After "/?token=<valid>": the browser goes to "/#token=<token>", where only the page's script
// sees it (a fragment is never sent to a server). The cookie that earlier versions set is
// expired, since browsers send it to every port of the computer.
Reply token_fragment_reply(std::string_view token);
// A request the server will not guess at (no Host header, or more than one).
Reply bad_request_reply();
// 400 with a JSON body: a request whose parameters the route cannot take.
Reply bad_request_json_reply(std::string_view json);
// The head of the endless event stream.
Reply event_stream_reply();

// {"success":true}
Reply fixed_success_reply();

}  // namespace vrr::web
