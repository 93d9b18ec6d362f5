#pragma once
// The parts of an http:// or https:// URL that a request needs.

#include "util/error.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace vrr::http {

struct Url {
  std::string scheme;  // "http" or "https"
  std::string host;    // a name or an address; IPv6 without brackets
  std::uint16_t port = 0;
  std::string target;  // "/path?query", never empty

  bool https() const { return scheme == "https"; }
  bool default_port() const { return port == (https() ? 443 : 80); }
  bool host_is_ipv6() const { return host.find(':') != std::string::npos; }
  // host:port, brackets around IPv6 ("[::1]:8080"), as CONNECT wants it.
  std::string authority() const;
  // The Host header: the port only when it is not the scheme's default.
  std::string host_header() const;
  // scheme://host[:port]
  std::string origin() const;
  // origin + target.
  std::string text() const;
};

// Accepts absolute http/https URLs with a host; the fragment is dropped.
Result<Url> parse_url(std::string_view text);
// Resolves a (possibly relative) reference such as a Location header against `base`.
Result<Url> resolve_reference(const Url& base, std::string_view reference);

}  // namespace vrr::http
