/*
 * Builds each reply as finished HTTP text, headers and blank line included. Text bodies are copied
 * into the head, while asset bytes stay where they are and travel as the tail. Content-Length
 * counts bytes and must match the body exactly, since the client uses it to find the end.
 * Arguments placed in header lines are written unescaped, so they must hold no line breaks.
 */
#include "web/replies.hpp"

#include "lib_src/fmt.hpp"

namespace vrr::web {

namespace {

constexpr std::string_view kForbiddenBody = R"({"error":"Forbidden cross-origin request"})";
constexpr std::string_view kUnauthorizedBody = R"({"error":"Unauthorized","success":false})";

// For images: a browser may reuse them for 86400 seconds, one day, without asking again. The span
// is not copied, so its bytes must outlive the write of the reply.
Reply with_tail(std::string_view type, std::span<const unsigned char> bytes) {
  return {fmt::format("HTTP/1.1 200 OK\r\nContent-Type: {}\r\nCache-Control: public, "
                      "max-age=86400\r\nContent-Length: {}\r\nConnection: close\r\n\r\n",
                      type, bytes.size()),
          bytes};
}

// "no-cache" lets a browser store the file but makes it ask before each reuse. The same lifetime
// rule holds for the bytes as in with_tail.
Reply revalidated_tail(std::string_view type, std::span<const unsigned char> bytes) {
  return {fmt::format("HTTP/1.1 200 OK\r\nContent-Type: {}\r\nCache-Control: no-cache\r\n"
                      "Content-Length: {}\r\nConnection: close\r\n\r\n",
                      type, bytes.size()),
          bytes};
}

}  // namespace

Reply page_reply(std::string_view html, std::string_view policy) {
  return {fmt::format("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                      "Content-Security-Policy: {}\r\nContent-Length: {}\r\n"
                      "Connection: close\r\n\r\n{}",
                      policy, html.size(), html),
          {}};
}

Reply stylesheet_reply(std::span<const unsigned char> css) {
  return revalidated_tail("text/css; charset=utf-8", css);
}

Reply script_reply(std::span<const unsigned char> js) {
  return revalidated_tail("text/javascript; charset=utf-8", js);
}

Reply png_reply(std::span<const unsigned char> png) {
  return with_tail("image/png", png);
}

Reply icon_reply(std::span<const unsigned char> ico) {
  return with_tail("image/x-icon", ico);
}

// The text must already be valid JSON; it is neither parsed nor escaped here. The size is in
// bytes, so a two-byte UTF-8 letter counts as two.
Reply json_reply(std::string_view json) {
  return {fmt::format("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                      "Content-Length: {}\r\nConnection: close\r\n\r\n{}",
                      json.size(), json),
          {}};
}

Reply unavailable_reply(std::string_view json) {
  return {fmt::format("HTTP/1.1 503 Service Unavailable\r\nContent-Type: application/json\r\n"
                      "Cache-Control: no-store\r\nContent-Length: {}\r\nConnection: close\r\n"
                      "\r\n{}",
                      json.size(), json),
          {}};
}

Reply text_reply(std::string_view content_type, std::string_view body) {
  return {fmt::format("HTTP/1.1 200 OK\r\nContent-Type: {}\r\nCache-Control: no-store\r\n"
                      "Content-Length: {}\r\nConnection: close\r\n\r\n{}",
                      content_type, body.size(), body),
          {}};
}

Reply preflight_reply(const std::optional<std::string>& origin, std::uint16_t port) {
  std::string allow = origin ? *origin : fmt::format("http://127.0.0.1:{}", port);
  return {fmt::format("HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Origin: {}\r\n"
                      "Vary: Origin\r\nAccess-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
                      "Access-Control-Allow-Headers: Content-Type\r\nConnection: close\r\n\r\n",
                      allow),
          {}};
}

Reply forbidden_reply() {
  // The head below spells out the length 42, so changing the body text without it stops the build.
  static_assert(kForbiddenBody.size() == 42);
  return {fmt::format("HTTP/1.1 403 Forbidden\r\nContent-Type: application/json\r\n"
                      "Content-Length: 42\r\nConnection: close\r\n\r\n{}",
                      kForbiddenBody),
          {}};
}

Reply not_found_reply() {
  // The length is written by hand: "Not Found" is 9 bytes, and both must change together.
  return {"HTTP/1.1 404 NOT FOUND\r\nContent-Length: 9\r\nConnection: close\r\n\r\nNot Found", {}};
}

Reply unauthorized_reply() {
  return {fmt::format("HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\n"
                      "Content-Length: {}\r\nConnection: close\r\n\r\n{}",
                      kUnauthorizedBody.size(), kUnauthorizedBody),
          {}};
}

// A 303 makes the browser fetch the new address with GET. "no-store" matters because the Location
// header contains the token, and "no-referrer" keeps the old address with its query from being
// passed on. An empty cookie with Max-Age=0 deletes the stored one, which works only while name
// and path match it.
Reply token_fragment_reply(std::string_view token) {
  return {fmt::format("HTTP/1.1 303 See Other\r\nLocation: /#token={}\r\n"
                      "Set-Cookie: vontari_dashboard=; HttpOnly; SameSite=Strict; Path=/; "
                      "Max-Age=0\r\nCache-Control: no-store\r\nReferrer-Policy: no-referrer\r\n"
                      "Content-Length: 0\r\nConnection: close\r\n\r\n",
                      token),
          {}};
}

Reply bad_request_reply() {
  return {
      "HTTP/1.1 400 Bad Request\r\nContent-Length: 11\r\nConnection: close\r\n\r\n"
      "Bad Request",
      {}};
}

Reply bad_request_json_reply(std::string_view json) {
  return {fmt::format("HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\n"
                      "Content-Length: {}\r\nConnection: close\r\n\r\n{}",
                      json.size(), json),
          {}};
}

// No Content-Length is given because the length is unknown; the stream lasts until the connection
// ends. The final true is what marks the reply as one whose connection stays open.
Reply event_stream_reply() {
  return {
      "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
      "Connection: keep-alive\r\n\r\n",
      {},
      true};
}

Reply fixed_success_reply() {
  return json_reply(R"({"success":true})");
}

}  // namespace vrr::web
