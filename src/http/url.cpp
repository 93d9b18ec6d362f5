/*
 * Turns URL text into the few parts a request needs and back again. parse_url and
 * resolve_reference both end in from_view, so a redirect target meets the same scheme, host and
 * port rules as a URL given directly. The text methods build on each other, from host_header
 * through origin to text.
 */
#include "http/url.hpp"

#include "util/strings.hpp"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

namespace vrr::http {

namespace urls = boost::urls;

std::string Url::authority() const {
  std::string h = host_is_ipv6() ? "[" + host + "]" : host;
  return h + ":" + std::to_string(port);
}

std::string Url::host_header() const {
  std::string h = host_is_ipv6() ? "[" + host + "]" : host;
  return default_port() ? h : h + ":" + std::to_string(port);
}

// Because the default port is left out, equal origins give equal strings and can be compared as
// such.
std::string Url::origin() const {
  return scheme + "://" + host_header();
}

std::string Url::text() const {
  return origin() + target;
}

namespace {

// `original` serves the error messages only; the parts come from the view.
Result<Url> from_view(urls::url_view u, std::string_view original) {
  Url out;
  out.scheme = to_lower_ascii(u.scheme());
  if (out.scheme != "http" && out.scheme != "https") {
    return Error("Unsupported URL scheme \"" + out.scheme + "\" in " + std::string(original),
                 ErrorKind::InvalidData);
  }
  // Names are case-insensitive; IPv6 literals come without their brackets.
  out.host = to_lower_ascii(u.host_address());
  if (out.host.empty()) {
    return Error("URL has no host: " + std::string(original), ErrorKind::InvalidData);
  }
  // A colon with nothing after it counts as no port and takes the scheme's default.
  if (u.has_port() && !u.port().empty()) {
    // port_number() gives 0 for a number that does not fit 16 bits too, so 70000 is refused along
    // with 0.
    if (u.port_number() == 0) {
      return Error("Invalid port in URL: " + std::string(original), ErrorKind::InvalidData);
    }
    out.port = u.port_number();
  } else {
    out.port = out.https() ? 443 : 80;
  }
  // The path and query stay percent-encoded, ready for the request line.
  out.target = std::string(u.encoded_path());
  if (out.target.empty()) out.target = "/";
  if (u.has_query()) out.target += "?" + std::string(u.encoded_query());
  return out;
}

}  // namespace

Result<Url> parse_url(std::string_view text) {
  auto parsed = urls::parse_uri(text);
  if (!parsed) {
    return Error::from(parsed.error(), ErrorKind::InvalidData)
        .context("Invalid URL: " + std::string(text));
  }
  return from_view(*parsed, text);
}

// Against a base path of /a/b?x=1, the reference "c" gives /a/c and "?y=2" gives /a/b?y=2.
Result<Url> resolve_reference(const Url& base, std::string_view reference) {
  auto ref = urls::parse_uri_reference(reference);
  if (!ref) {
    return Error::from(ref.error(), ErrorKind::InvalidData)
        .context("Invalid URL: " + std::string(reference));
  }
  // Kept in a variable because base_view points into it until resolve has run.
  std::string base_text = base.text();
  auto base_view = urls::parse_uri(base_text);
  if (!base_view) return Error("Invalid URL: " + base_text, ErrorKind::InvalidData);
  urls::url dest;
  auto r = urls::resolve(*base_view, *ref, dest);
  if (!r) {
    return Error::from(r.error(), ErrorKind::InvalidData)
        .context("Invalid URL: " + std::string(reference));
  }
  return from_view(dest, dest.buffer());
}

}  // namespace vrr::http
