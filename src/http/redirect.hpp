#pragma once
// Following redirects as a browser does: 301/302 turn a POST into a GET, 303 turns anything
// but HEAD into a GET, 307/308 repeat the request as it was. Credentials (Authorization,
// Cookie) are dropped when the redirect leaves the origin (scheme, host or port change).

#include "http/client.hpp"
#include "http/url.hpp"

#include <optional>
#include <string_view>

namespace vrr::http {

bool is_redirect_status(unsigned status);

// The request to send next, or nothing when the response is not a redirect that can be
// followed (no Location, an unusable one, or a status that is not a redirect).
std::optional<Request> redirect_request(const Request& request, const Url& from, unsigned status,
                                        std::optional<std::string_view> location);

}  // namespace vrr::http
