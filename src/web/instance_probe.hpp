#pragma once
// Whether the program holding the dashboard's port is this user's dashboard. Any local user
// can bind the port first, so a `ui` start that finds it taken hands the token only to a
// server that proves it already holds it.

#include "util/async.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace vrr::web {

// Whether `body`, the reply to "GET /api/hello?nonce=<nonce>", carries the proof for `nonce`
// made with `token` on `port`.
bool hello_reply_proves(std::string_view body, std::string_view token, std::uint16_t port,
                        std::string_view nonce);

// Asks 127.0.0.1:<port> for the proof of a fresh nonce; false on any failure or a wrong proof.
Task<bool> port_holds_our_dashboard(std::uint16_t port, std::string token,
                                    std::chrono::milliseconds limit = std::chrono::seconds(3));

}  // namespace vrr::web
