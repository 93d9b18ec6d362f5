#pragma once
// Choosing a proxy from the environment, as command-line tools do: HTTPS_PROXY for https://
// URLs, HTTP_PROXY for http:// URLs (ALL_PROXY for either; upper or lower case), skipped for
// hosts listed in NO_PROXY. Loopback hosts never go through a proxy: a model server on this
// computer must stay reachable when a company proxy is configured.
//
// Only plain http:// proxies are supported (https:// URLs go through a CONNECT tunnel).

#include "http/url.hpp"
#include "util/error.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vrr::http {

struct Proxy {
  std::string host;
  std::uint16_t port = 0;
  // "Basic ..." when the proxy URL carries a user name.
  std::optional<std::string> authorization;

  std::string authority() const;
};

using EnvLookup = std::function<std::optional<std::string>(std::string_view)>;

// The proxy for `url`, nothing for a direct connection, or an error for an unusable proxy
// setting (the request then fails rather than silently bypassing the proxy).
Result<std::optional<Proxy>> proxy_for(const Url& url, const EnvLookup& env);

// Whether `host` (lower-case, IPv6 without brackets) matches a NO_PROXY list: comma- or
// space-separated host names (a leading "." or "*." matches sub-domains, a plain name also
// matches its sub-domains), IP addresses, CIDR ranges, optional ":port", or "*" for all.
bool no_proxy_matches(std::string_view no_proxy, std::string_view host, std::uint16_t port);

bool is_loopback_host(std::string_view host);

}  // namespace vrr::http
