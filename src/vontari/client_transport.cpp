#include "vontari/client_transport.hpp"

#include "util/strings.hpp"

#include <charconv>

namespace vrr::vontari {

namespace {

// Four decimal parts of 0-255, the first 127. Read by hand: the URL library of this Boost
// takes "127.0.0.1.example.com" for the address 127.0.0.1.
bool is_loopback_ipv4(std::string_view host) {
  std::vector<std::string> parts = split(host, '.');
  if (parts.size() != 4) return false;
  int first = -1;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    int v = 0;
    auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), v);
    if (p.empty() || p.size() > 3 || ec != std::errc() || end != p.data() + p.size() || v > 255) {
      return false;
    }
    if (i == 0) first = v;
  }
  return first == 127;
}

}  // namespace

Status check_credential_transport(std::string_view url) {
  std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) return Error("Invalid API URL: " + std::string(url));
  std::string scheme = to_lower_ascii(url.substr(0, sep));
  std::string_view authority = url.substr(sep + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority = authority.substr(at + 1);
  }
  std::string_view host = authority;
  if (!host.empty() && host.front() == '[') {
    host = host.substr(0, host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }

  // wss:// and ws:// (the hub) are TLS and plain like https:// and http://.
  if (scheme == "https" || scheme == "wss") return {};
  if ((scheme == "http" || scheme == "ws") &&
      (iequals_ascii(host, "localhost") || host == "[::1]" || is_loopback_ipv4(host))) {
    return {};
  }
  return Error("Refusing to send credentials over an unencrypted connection to " +
               std::string(host) + "; use an https:// API URL");
}

}  // namespace vrr::vontari
