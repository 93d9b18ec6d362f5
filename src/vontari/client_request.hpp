#pragma once
// Building the authorised requests of the REST operations.

#include "http/client.hpp"
#include "util/error.hpp"

#include <string>
#include <utility>
#include <vector>

namespace vrr::vontari {

// A request with the session's authorisation headers, or the header error.
inline Result<http::Request> authorised(std::string method, std::string url,
                                        Result<http::Headers> auth) {
  if (!auth) return std::move(auth).error();
  http::Request r;
  r.method = std::move(method);
  r.url = std::move(url);
  r.headers = std::move(*auth);
  return r;
}

}  // namespace vrr::vontari
