#pragma once
// Following redirects as a browser does: 301/302 turn a POST into a GET, 303 turns anything
// but HEAD into a GET, 307/308 repeat the request as it was. Two refusals protect secrets: a
// redirect from https to http is never followed, and a request that carries credentials (an
// Authorization or Cookie header, or a body marked as a sign-in) is not followed to another
// origin (scheme, host or port), whatever the status. Other requests lose the credential
// headers when they leave the origin.

#include "http/client.hpp"
#include "http/url.hpp"

#include <optional>
#include <string_view>

namespace vrr::http {

bool is_redirect_status(unsigned status);

// The request to send next, or nothing when the response is not a redirect that may be
// followed (no Location, an unusable one, a status that is not a redirect, or one of the
// refusals above); the caller then answers with the redirect itself.
std::optional<Request> redirect_request(const Request& request, const Url& from, unsigned status,
                                        std::optional<std::string_view> location);

}  // namespace vrr::http
