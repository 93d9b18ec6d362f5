/*
 * Picks the certificate sources from an environment lookup and a file test that the caller passes
 * in, so it touches neither the environment nor the disk itself.
 */
#include "http/trust_store.hpp"

#include <array>

namespace vrr::http {
namespace {

// Order matters: the search stops at the first path that exists.
constexpr std::array<const char*, 5> kBundles = {
    "/etc/ssl/certs/ca-certificates.crt",                 // Debian, Ubuntu, Arch, Alpine
    "/etc/pki/tls/certs/ca-bundle.crt",                   // Fedora, RHEL
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",  // Fedora, RHEL (the source of the above)
    "/etc/ssl/ca-bundle.pem",                             // openSUSE
    "/etc/ssl/cert.pem",                                  // Alpine, macOS
};
constexpr const char* kFolder = "/etc/ssl/certs";

// A variable set to an empty string counts as unset, so the search goes on.
std::optional<std::string> non_empty(std::optional<std::string> value) {
  if (value && value->empty()) return std::nullopt;
  return value;
}

}  // namespace

TrustStore find_trust_store(const std::function<std::optional<std::string>(std::string_view)>& env,
                            const std::function<bool(const std::string&)>& exists) {
  TrustStore from_env{non_empty(env("SSL_CERT_FILE")), non_empty(env("SSL_CERT_DIR"))};
  if (!from_env.empty()) return from_env;
  TrustStore found;
  for (const char* bundle : kBundles) {
    if (exists(bundle)) {
      found.file = bundle;
      break;
    }
  }
  // Looked up even when a bundle was found, so both may be returned.
  if (exists(kFolder)) found.dir = kFolder;
  return found;
}

}  // namespace vrr::http
