// Where the trusted certificates are looked for, on each kind of system.

#include "http/trust_store.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace vrr::http {
namespace {

struct TrustCase {
  const char* system;
  std::map<std::string, std::string, std::less<>> env;
  std::set<std::string> present;
  TrustStore expected;
};

TEST(TrustStore, FoundWhereEachSystemKeepsIt) {
  const std::string debian = "/etc/ssl/certs/ca-certificates.crt";
  const std::string fedora = "/etc/pki/tls/certs/ca-bundle.crt";
  const std::string fedora_extracted = "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem";
  const std::string folder = "/etc/ssl/certs";
  const TrustCase cases[] = {
      {"Debian, Ubuntu, Arch", {}, {debian, folder}, {debian, folder}},
      {"Fedora", {}, {fedora, fedora_extracted, folder}, {fedora, folder}},
      {"RHEL without the legacy link", {}, {fedora_extracted}, {fedora_extracted, {}}},
      {"openSUSE", {}, {"/etc/ssl/ca-bundle.pem", folder}, {"/etc/ssl/ca-bundle.pem", folder}},
      {"Alpine with only cert.pem", {}, {"/etc/ssl/cert.pem"}, {"/etc/ssl/cert.pem", {}}},
      {"only a hashed folder", {}, {folder}, {{}, folder}},
      {"nothing known", {}, {"/usr/lib/ssl/cert.pem"}, {}},
      {"SSL_CERT_FILE replaces the system's",
       {{"SSL_CERT_FILE", "/odd/place/ca.pem"}},
       {debian, folder},
       {"/odd/place/ca.pem", {}}},
      {"SSL_CERT_DIR alone", {{"SSL_CERT_DIR", "/odd/certs"}}, {debian}, {{}, "/odd/certs"}},
      {"both variables",
       {{"SSL_CERT_FILE", "/a.pem"}, {"SSL_CERT_DIR", "/d"}},
       {debian},
       {"/a.pem", "/d"}},
      {"empty variables count as unset",
       {{"SSL_CERT_FILE", ""}, {"SSL_CERT_DIR", ""}},
       {fedora},
       {fedora, {}}},
      // A file named by the variable is used even when missing: loading it then fails
      // loudly instead of quietly trusting something else.
      {"SSL_CERT_FILE that is missing",
       {{"SSL_CERT_FILE", "/missing.pem"}},
       {debian},
       {"/missing.pem", {}}},
  };
  for (const auto& c : cases) {
    auto env = [&](std::string_view name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    auto exists = [&](const std::string& path) { return c.present.contains(path); };
    auto got = find_trust_store(env, exists);
    EXPECT_EQ(got.file, c.expected.file) << c.system;
    EXPECT_EQ(got.dir, c.expected.dir) << c.system;
  }
}

}  // namespace
}  // namespace vrr::http
