/*
 * Builds a small certificate authority and four server certificates in memory: one meant to pass
 * verification and three that each fail for a different reason. make() creates the CA first,
 * because its certificate and key sign the others; make_cert fills in and signs each certificate,
 * and identity turns the result into PEM text. The CA's private key is dropped when make()
 * returns, so nothing more can be signed by that CA afterwards.
 */
#include "fakes/test_tls.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace vrr::test {

namespace {

template <class T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

KeyPtr new_key() {
  KeyPtr key(EVP_EC_gen("P-256"));
  check(key != nullptr, "key generation");
  return key;
}

std::string to_pem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_X509(bio.get(), cert) == 1, "PEM write");
  char* data = nullptr;
  // The buffer belongs to the BIO and has no terminator, so the text is copied out by length
  // before the BIO is freed on return.
  long len = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(len));
}

std::string to_pem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "PEM key write");
  char* data = nullptr;
  long len = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(len));
}

void add_ext(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The context gives OpenSSL both certificates: "hash" is computed from the subject's public key,
  // and "keyid:always" is taken from the issuer's key identifier.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  // X509_add_ext stores its own copy, so this one still has to be freed.
  X509_EXTENSION_free(ext);
}

long next_serial() {
  static std::atomic<long> serial{1000};
  return ++serial;
}

struct Made {
  CertPtr cert;
  KeyPtr key;
};

// A certificate for `cn` signed by `issuer` (self-signed when null). `valid_from` and
// `valid_to` are offsets in seconds from now.
Made make_cert(const std::string& cn, const std::string& san, bool is_ca, X509* issuer_cert,
               EVP_PKEY* issuer_key, long valid_from = -3600, long valid_to = 86400) {
  Made m;
  m.key = new_key();
  m.cert.reset(X509_new());
  X509* cert = m.cert.get();
  // Versions count from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), next_serial());
  X509_gmtime_adj(X509_getm_notBefore(cert), valid_from);
  X509_gmtime_adj(X509_getm_notAfter(cert), valid_to);
  X509_set_pubkey(cert, m.key.get());
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("vrr tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  // A self-signed certificate is its own issuer, so its subject name must be complete before it is
  // copied into the issuer field.
  X509* issuer = issuer_cert ? issuer_cert : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(issuer));
  if (is_ca) {
    add_ext(cert, issuer, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(cert, issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_ext(cert, issuer, NID_basic_constraints, "critical,CA:FALSE");
    add_ext(cert, issuer, NID_key_usage, "critical,digitalSignature");
    add_ext(cert, issuer, NID_ext_key_usage, "serverAuth");
    add_ext(cert, issuer, NID_subject_alt_name, san);
  }
  // The public key must already be set, as the identifier is its hash. The CA gets one too, and
  // the certificates it signs refer to it through their authority key identifier.
  add_ext(cert, issuer, NID_subject_key_identifier, "hash");
  if (issuer_cert) add_ext(cert, issuer, NID_authority_key_identifier, "keyid:always");
  // Signing comes last because the signature covers the fields and extensions set before it.
  check(X509_sign(cert, issuer_key ? issuer_key : m.key.get(), EVP_sha256()) > 0, "sign");
  return m;
}

TlsIdentity identity(const Made& m) {
  return {to_pem(m.cert.get()), to_pem(m.key.get())};
}

}  // namespace

TestPki TestPki::make(const std::vector<std::string>& extra_dns_names) {
  TestPki pki;
  Made ca = make_cert("vrr test CA", "", true, nullptr, nullptr);
  pki.ca_pem = to_pem(ca.cert.get());

  std::string san = "IP:127.0.0.1,IP:::1,DNS:localhost";
  for (const auto& n : extra_dns_names) san += ",DNS:" + n;
  pki.server = identity(make_cert("localhost", san, false, ca.cert.get(), ca.key.get()));
  pki.wrong_host = identity(make_cert("other-host.invalid", "DNS:other-host.invalid", false,
                                      ca.cert.get(), ca.key.get()));
  pki.self_signed =
      identity(make_cert("localhost", "IP:127.0.0.1,DNS:localhost", false, nullptr, nullptr));
  // Valid from three days ago until one day ago, so only the dates are wrong: the names and the CA
  // signature would pass.
  pki.expired = identity(make_cert("localhost", "IP:127.0.0.1,DNS:localhost", false, ca.cert.get(),
                                   ca.key.get(), -3 * 86400, -86400));
  return pki;
}

const TestPki& TestPki::shared() {
  static const TestPki pki = make({"proxied.test.invalid"});
  return pki;
}

std::filesystem::path TestPki::write_ca_file(const std::filesystem::path& dir) const {
  std::filesystem::create_directories(dir);
  auto path = dir / "test-ca.pem";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << ca_pem;
  // Closing first flushes the buffer, so a write that fails late is also seen by the check below.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
  return path;
}

}  // namespace vrr::test
