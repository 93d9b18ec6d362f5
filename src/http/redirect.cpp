/*
 * Decides from a response's status and Location whether a request may go on, and builds the
 * follow-up. redirect_request resolves the target against the URL just fetched, applies the
 * refusals, then edits a copy, so the caller's request stays as it was. An empty result stands for
 * every reason not to follow.
 */
#include "http/redirect.hpp"

#include "util/strings.hpp"

#include <algorithm>

namespace vrr::http {

namespace {

void drop_headers(Headers& headers, std::initializer_list<std::string_view> names) {
  std::erase_if(headers, [&](const auto& h) {
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view n) { return iequals_ascii(h.first, n); });
  });
}

bool has_any_header(const Headers& headers, std::initializer_list<std::string_view> names) {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) {
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view n) { return iequals_ascii(h.first, n); });
  });
}

}  // namespace

bool is_redirect_status(unsigned status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::optional<Request> redirect_request(const Request& request, const Url& from, unsigned status,
                                        std::optional<std::string_view> location) {
  if (!is_redirect_status(status) || !location || trim(*location).empty()) return std::nullopt;
  auto next_url = resolve_reference(from, trim(*location));
  if (!next_url) return std::nullopt;
  // Leaving TLS would expose whatever the request or the next answer holds.
  if (from.https() && !next_url->https()) return std::nullopt;
  // The flag stays in the copy made below, so a later hop is still judged by it after the body has
  // been cleared.
  const bool credentials =
      request.carries_credentials || has_any_header(request.headers, {"Authorization", "Cookie"});
  // origin() leaves out the scheme's default port, so an https host with ":443" written out still
  // counts as the same origin.
  if (credentials && next_url->origin() != from.origin()) return std::nullopt;

  Request next = request;
  next.url = next_url->text();
  std::string method = to_lower_ascii(request.method);
  // A 303 answer to DELETE becomes GET, while a 301 answer to PUT stays PUT and keeps its body.
  bool to_get =
      (status == 303 && method != "head") || ((status == 301 || status == 302) && method == "post");
  if (to_get) {
    next.method = "GET";
    next.body.clear();
    // These describe the body just cleared and would announce content that the GET does not have.
    drop_headers(next.headers, {"Content-Type", "Content-Length", "Transfer-Encoding"});
  }
  if (next_url->origin() != from.origin()) {
    drop_headers(next.headers, {"Authorization", "Cookie", "Proxy-Authorization"});
  }
  return next;
}

}  // namespace vrr::http
