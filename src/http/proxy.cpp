/*
 * Decides from environment variables whether a URL is reached through an HTTP proxy, and through
 * which one. proxy_for() rules out loopback hosts, then hosts on the no-proxy list, and then turns
 * the setting for the URL's scheme into host, port and a ready Basic authorization value. An empty
 * optional means a direct connection; an error means the setting cannot be used. Nothing is cached
 * here, and variables are read through the lookup the caller passes in.
 */
#include "http/proxy.hpp"

#include "util/redact.hpp"
#include "util/strings.hpp"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/network_v4.hpp>
#include <boost/asio/ip/network_v6.hpp>
#include <boost/url/parse.hpp>

namespace vrr::http {

namespace ip = boost::asio::ip;

std::string Proxy::authority() const {
  return host + ":" + std::to_string(port);
}

namespace {

std::string base64(std::string_view in) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    // Three bytes form 24 bits, cut into four groups of 6: "a:b" gives 24, 19, 41, 34, or "YTpi".
    // The casts keep bytes above 127 from being sign-extended into the other groups.
    std::uint32_t v = (static_cast<unsigned char>(in[i]) << 16) |
                      (static_cast<unsigned char>(in[i + 1]) << 8) |
                      static_cast<unsigned char>(in[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One byte left over gives two characters and two pads: "a" becomes "YQ==".
  if (i + 1 == in.size()) {
    std::uint32_t v = static_cast<unsigned char>(in[i]) << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    std::uint32_t v =
        (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::optional<std::string> first_set(const EnvLookup& env,
                                     std::initializer_list<std::string_view> names) {
  for (auto name : names) {
    // A blank variable counts as unset, so the search goes on to the next name.
    auto v = env(name);
    if (v && !is_blank(*v)) return trim_copy(*v);
  }
  return std::nullopt;
}

std::optional<ip::address> parse_address(std::string_view text) {
  boost::system::error_code ec;
  auto a = ip::make_address(text, ec);
  if (ec) return std::nullopt;
  return a;
}

bool entry_matches(std::string entry, std::string_view host, std::uint16_t port) {
  if (entry == "*") return true;
  // CIDR ranges.
  if (auto slash = entry.find('/'); slash != std::string::npos) {
    // Host names are not resolved, so a range matches just literal addresses.
    auto addr = parse_address(host);
    if (!addr) return false;
    boost::system::error_code ec;
    if (addr->is_v4()) {
      auto net = ip::make_network_v4(entry, ec);
      if (ec) return false;
      auto h = addr->to_v4();
      return (h.to_uint() & net.netmask().to_uint()) == net.network().to_uint();
    }
    auto net = ip::make_network_v6(entry, ec);
    if (ec) return false;
    auto candidate = ip::make_network_v6(addr->to_v6(), net.prefix_length());
    return candidate.network() == net.network();
  }
  // A port: "host:port" or "[v6]:port".
  std::optional<std::uint16_t> entry_port;
  if (!entry.empty() && entry.front() == '[') {
    auto close = entry.find(']');
    if (close == std::string::npos) return false;
    if (close + 1 < entry.size() && entry[close + 1] == ':') {
      entry_port = static_cast<std::uint16_t>(std::atoi(entry.c_str() + close + 2));
    }
    // For "[::1]:8080" `close` is 4, so the port text starts at 6 and the three characters "::1"
    // remain.
    entry = entry.substr(1, close - 1);
  } else if (std::count(entry.begin(), entry.end(), ':') == 1) {
    // Exactly one colon marks a port; a bare IPv6 address has at least two and stays whole.
    auto colon = entry.find(':');
    entry_port = static_cast<std::uint16_t>(std::atoi(entry.c_str() + colon + 1));
    entry = entry.substr(0, colon);
  }
  if (entry_port && *entry_port != port) return false;
  // Compared as parsed values, so two spellings of one IPv6 address match.
  if (auto a = parse_address(entry)) {
    auto h = parse_address(host);
    return h && *h == *a;
  }
  // "*.lan", ".lan" and "lan" all end up as "lan", matching that name and its subdomains.
  if (entry.rfind("*.", 0) == 0) entry.erase(0, 1);
  if (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
  if (entry.empty()) return false;
  if (host == entry) return true;
  // The dot test keeps to whole labels: "a.lan" matches "lan", "wlan" does not.
  return host.size() > entry.size() && host.ends_with(entry) &&
         host[host.size() - entry.size() - 1] == '.';
}

// A proxy setting as error texts show it: whatever comes before its last "@" is the user name
// and password, even when they hold characters a URL may not.
std::string shown_setting(std::string_view setting) {
  const std::size_t at = setting.rfind('@');
  if (at == std::string_view::npos) return strip_url_credentials(setting);
  const std::size_t sep = setting.find("://");
  const std::size_t start = sep == std::string_view::npos || sep > at ? 0 : sep + 3;
  return std::string(setting.substr(0, start)) + "***" + std::string(setting.substr(at));
}

}  // namespace

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host.ends_with(".localhost")) return true;
  auto a = parse_address(host);
  return a && a->is_loopback();
}

bool no_proxy_matches(std::string_view no_proxy, std::string_view host, std::uint16_t port) {
  std::string item;
  auto flush = [&]() {
    bool m = !item.empty() && entry_matches(to_lower_ascii(item), host, port);
    item.clear();
    return m;
  };
  for (char c : no_proxy) {
    if (c == ',' || c == ' ' || c == '\t') {
      if (flush()) return true;
    } else {
      item += c;
    }
  }
  // The last entry has no separator after it.
  return flush();
}

Result<std::optional<Proxy>> proxy_for(const Url& url, const EnvLookup& env) {
  if (is_loopback_host(url.host)) return std::optional<Proxy>{};
  if (auto no_proxy = first_set(env, {"NO_PROXY", "no_proxy"})) {
    if (no_proxy_matches(*no_proxy, url.host, url.port)) return std::optional<Proxy>{};
  }
  std::optional<std::string> setting =
      url.https() ? first_set(env, {"HTTPS_PROXY", "https_proxy", "ALL_PROXY", "all_proxy"})
                  : first_set(env, {"HTTP_PROXY", "http_proxy", "ALL_PROXY", "all_proxy"});
  if (!setting) return std::optional<Proxy>{};

  std::string text = *setting;
  // Without a scheme, "proxy:3128" would be read as having the scheme "proxy".
  if (text.find("://") == std::string::npos) text = "http://" + text;
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed) {
    return Error::from(parsed.error(), ErrorKind::InvalidData)
        .context("Invalid proxy setting: " + shown_setting(*setting));
  }
  if (to_lower_ascii(parsed->scheme()) != "http") {
    return Error("Unsupported proxy scheme \"" + std::string(parsed->scheme()) +
                     "\" (only http:// proxies are supported)",
                 ErrorKind::InvalidData);
  }
  Proxy proxy;
  proxy.host = to_lower_ascii(parsed->host_address());
  if (proxy.host.empty())
    return Error("Invalid proxy setting: " + shown_setting(*setting), ErrorKind::InvalidData);
  proxy.port = parsed->has_port() && parsed->port_number() != 0 ? parsed->port_number() : 80;
  if (parsed->has_userinfo()) {
    // user() and password() return percent-decoded text, which is what Basic needs: "%40" goes in
    // as "@". The colon is written even without a password.
    std::string credentials = parsed->user();
    credentials += ":";
    if (parsed->has_password()) credentials += parsed->password();
    proxy.authorization = "Basic " + base64(credentials);
  }
  return std::optional<Proxy>{std::move(proxy)};
}

}  // namespace vrr::http
