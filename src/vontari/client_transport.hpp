#pragma once
// Tokens, passwords and API secrets only travel encrypted: over https, or over plain http to
// this machine's own loopback address (a local test or development server).

#include "util/error.hpp"

#include <string_view>

namespace vrr::vontari {

// Fails for a URL that is not https (or wss) and not plain http (or ws) to a loopback host.
Status check_credential_transport(std::string_view url);

}  // namespace vrr::vontari
