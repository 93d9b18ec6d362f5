#include "vontari/client_transport.hpp"

#include "util/strings.hpp"

#include <boost/url/parse.hpp>

namespace vrr::vontari {

namespace {

bool is_loopback(const boost::urls::url_view& url) {
  switch (url.host_type()) {
    case boost::urls::host_type::ipv4:
      return url.host_ipv4_address().to_bytes()[0] == 127;
    case boost::urls::host_type::ipv6:
      return url.host_ipv6_address().is_loopback();
    case boost::urls::host_type::name:
      return iequals_ascii(url.encoded_host(), "localhost");
    default:
      return false;
  }
}

}  // namespace

Status check_credential_transport(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return Error("Invalid API URL: " + std::string(url));
  std::string scheme = to_lower_ascii(parsed->scheme());
  if (scheme == "https") return {};
  if (scheme == "http" && is_loopback(*parsed)) return {};
  return Error("Refusing to send credentials over an unencrypted connection to " +
               std::string(parsed->encoded_host()) + "; use an https:// API URL");
}

}  // namespace vrr::vontari
