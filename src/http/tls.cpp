// TLS for the client: the context verified against the system's store (plus an extra
// certificate for tests), and the handshake that checks the server's name.

#include "http/trust_store.hpp"
#include "http/wire.hpp"
#include "util/env.hpp"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace vrr::http {

namespace asio = boost::asio;
namespace ssl = asio::ssl;

// The lock covers both the check and the build, so threads that arrive together on first use build
// one context and share it. A failed build leaves `tls` empty, so the next call tries again
// instead of repeating a stored error.
Result<std::shared_ptr<ssl::context>> Client::Impl::tls_context() {
  std::lock_guard lock(tls_mutex);
  if (tls) return tls;
  auto ctx = detail::make_client_tls_context(options.extra_ca_file);
  if (!ctx) return std::move(ctx).error();
  tls = *ctx;
  return tls;
}

namespace detail {

Result<std::shared_ptr<ssl::context>> make_client_tls_context(
    const std::optional<std::filesystem::path>& extra_ca_file) {
  auto ctx = std::make_shared<ssl::context>(ssl::context::tls_client);
  boost::system::error_code ec;
  // The `exists` overload with an error code returns false on failure instead of throwing, so a
  // path that cannot be examined counts as absent.
  TrustStore store = find_trust_store(get_env, [](const std::string& path) {
    std::error_code fec;
    return std::filesystem::exists(path, fec);
  });
  std::string where;
  // OpenSSL's built-in locations are the last resort, used when the search found neither a file
  // nor a folder.
  if (store.empty()) ctx->set_default_verify_paths(ec);
  if (store.file) {
    where = *store.file;
    ctx->load_verify_file(*store.file, ec);
  }
  // Skipped once the bundle has failed to load, so `ec` and `where` still describe the bundle when
  // the error is built below.
  if (!ec && store.dir) {
    where = *store.dir;
    ctx->add_verify_path(*store.dir, ec);
  }
  if (ec) {
    return Error::from(ec).context("Could not load the system's trusted certificates" +
                                   (where.empty() ? "" : " from " + where));
  }
  if (extra_ca_file) {
    ctx->load_verify_file(extra_ca_file->string(), ec);
    if (ec) {
      return Error::from(ec).context("Could not load the certificate file " +
                                     extra_ca_file->string());
    }
  }
  // An OpenSSL client completes the handshake despite a bad certificate unless this mode is set;
  // the name check in expect_tls_peer takes effect through it too.
  ctx->set_verify_mode(ssl::verify_peer);
  SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
  return ctx;
}

// Must run before the handshake: the server name travels in the client's first message, and the
// expected name is compared while the certificate is being verified.
Status expect_tls_peer(SSL* ssl, const std::string& host) {
  boost::system::error_code aec;
  asio::ip::make_address(host, aec);
  const bool is_address = !aec;
  // SNI carries names only; the certificate must name the host (or the address).
  if (!is_address) SSL_set_tlsext_host_name(ssl, host.c_str());
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
  // A certificate for "*.example.org" still matches, one for "w*.example.org" does not.
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  int set_ok = is_address ? X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str())
                          : X509_VERIFY_PARAM_set1_host(param, host.c_str(), 0);
  if (set_ok != 1) return Error("Cannot verify the host name " + host, ErrorKind::InvalidData);
  return {};
}

namespace {

// The certificate error behind a failed handshake, when verification was the reason.
std::optional<std::string> verify_failure(SSL* ssl) {
  // The result is also X509_V_OK when the handshake broke before a certificate arrived, so the
  // caller then reports the transport error.
  long result = SSL_get_verify_result(ssl);
  if (result == X509_V_OK) return std::nullopt;
  return std::string("certificate verify failed: ") + X509_verify_cert_error_string(result);
}

}  // namespace

Task<Result<Head>> exchange_over_tls(PlainStream stream, ssl::context& tls, const Request& request,
                                     const Url& url, const std::optional<Proxy>& proxy,
                                     const Deadline& deadline, const std::string& user_agent,
                                     BodySink& sink) {
  ByteStream tls_stream = tls_byte_stream(std::move(stream), tls);
  SSL* ssl = tls_stream.tls_handle();
  VRR_CO_CHECK(expect_tls_peer(ssl, url.host));
  apply_deadline(deadline, tls_stream);
  auto [hec] = co_await tls_stream.async_handshake(boost::beast::role_type::client, use_tuple);
  if (hec) {
    std::string what = "TLS handshake with " + url.authority() + " failed";
    // The certificate's own error is preferred because it says why verification failed, which the
    // handshake's error code does not.
    if (auto verify = verify_failure(ssl)) co_return Error(*verify, ErrorKind::Io).context(what);
    co_return transport_error(hec, deadline, url.host, what);
  }
  VRR_CO_CHECK(co_await write_request(tls_stream, request, url, proxy, deadline, user_agent));
  co_return co_await read_response(tls_stream, request, url, deadline, sink);
}

}  // namespace detail
}  // namespace vrr::http
