#pragma once
// A bound TCP listener, kept behind this small header so that callers need no Asio.

#include "util/async.hpp"
#include "util/error.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace vrr::web {

class Listener {
 public:
  // Resolves "host:port" text and binds to each resolved address in turn; the first success
  // wins. A port already taken fails with `address_in_use` set.
  static Task<Result<Listener>> bind(std::string host, std::uint16_t port);

  std::uint16_t port() const;

  struct Impl;
  std::shared_ptr<Impl> impl;
};

// Whether a bind failed because another program holds the address.
bool is_address_in_use(const Error& error);

}  // namespace vrr::web
