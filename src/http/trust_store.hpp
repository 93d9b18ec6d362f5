#pragma once
// Where the system keeps its trusted certificates. The program carries its own OpenSSL, whose
// built-in folder is the one of the distribution it was built on, so it looks for itself.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vrr::http {

struct TrustStore {
  // A PEM bundle of CA certificates.
  std::optional<std::string> file;
  // A folder of hashed CA certificates (c_rehash layout).
  std::optional<std::string> dir;

  bool empty() const { return !file && !dir; }
  bool operator==(const TrustStore&) const = default;
};

// SSL_CERT_FILE and SSL_CERT_DIR when either is set (and then only they, as OpenSSL tools treat
// them); otherwise the first bundle found where the common distributions keep it, and the
// /etc/ssl/certs folder when it exists. Empty when nothing is found.
TrustStore find_trust_store(const std::function<std::optional<std::string>(std::string_view)>& env,
                            const std::function<bool(const std::string&)>& exists);

}  // namespace vrr::http
