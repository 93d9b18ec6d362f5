#pragma once
// Throw-away certificates for TLS tests, made in memory with OpenSSL when first asked for.
// Nothing is stored in the repository; write_ca_file puts the CA where a client can load it.

#include "fakes/http_server.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace vrr::test {

struct TestPki {
  // The test CA (PEM). Clients trust it through an extra CA file.
  std::string ca_pem;
  // Signed by the CA for 127.0.0.1, ::1, localhost and the extra names given to make().
  TlsIdentity server;
  // Signed by the CA, but only for "other-host.invalid".
  TlsIdentity wrong_host;
  // For 127.0.0.1 and localhost, signed by nobody the client trusts.
  TlsIdentity self_signed;
  // Signed by the CA for 127.0.0.1 and localhost, but expired yesterday.
  TlsIdentity expired;

  // A fresh set of certificates; `extra_dns_names` are added to `server`.
  static TestPki make(const std::vector<std::string>& extra_dns_names = {});
  // One shared set (built once per test program) whose server certificate also names
  // "proxied.test.invalid".
  static const TestPki& shared();

  // Writes the CA certificate into `dir` and returns the file's path.
  std::filesystem::path write_ca_file(const std::filesystem::path& dir) const;
};

}  // namespace vrr::test
