#include "web/access.hpp"

#include "config/app_config.hpp"
#include "lib_src/fmt.hpp"
#include "util/files.hpp"
#include "util/strings.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <vector>

namespace vrr::web {

bool is_allowed_origin(const std::optional<std::string>& origin, std::uint16_t port) {
  // A request without an Origin header passes, since browsers leave it out of plain navigation; a
  // missing Host is refused below.
  if (!origin) return true;
  std::string_view o = trim(*origin);
  while (!o.empty() && o.back() == '/') o.remove_suffix(1);
  return iequals_ascii(o, fmt::format("http://127.0.0.1:{}", port)) ||
         iequals_ascii(o, fmt::format("http://localhost:{}", port));
}

bool is_allowed_host(const std::optional<std::string>& host, std::uint16_t port) {
  if (!host) return false;
  std::string_view h = trim(*host);
  // The port must be spelled out: "localhost" alone does not match.
  return iequals_ascii(h, fmt::format("127.0.0.1:{}", port)) ||
         iequals_ascii(h, fmt::format("localhost:{}", port));
}

std::optional<std::string> single_host(const HttpRequest& request) {
  auto values = request.header_values("host");
  if (values.size() != 1) return std::nullopt;
  return std::move(values.front());
}

bool constant_time_equals(std::string_view a, std::string_view b) {
  // CRYPTO_memcmp reads the same number of bytes from both sides, so the lengths must agree first.
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool request_has_token(const HttpRequest& request, std::string_view token) {
  bool ok = false;
  for (const auto& value : request.header_values("authorization")) {
    std::string_view v = trim(value);
    if (v.size() > 7 && starts_with_icase(v, "bearer ")) {
      ok |= constant_time_equals(trim(v.substr(7)), token);
    }
  }
  return ok;
}

std::string hello_proof(std::string_view token, std::uint16_t port, std::string_view nonce) {
  const std::string message = fmt::format("hello:{}:{}", port, nonce);
  std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
  unsigned int size = 0;
  HMAC(EVP_sha256(), token.data(), static_cast<int>(token.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), mac.data(), &size);
  return hex_lower(mac.data(), size);
}

bool is_nonce_format(std::string_view text) {
  if (text.size() < 16 || text.size() > 128) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
      return false;
    }
  }
  return true;
}

Result<std::string> random_hex(std::size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) {
    return Error("no secure random bytes");
  }
  return hex_lower(raw.data(), raw.size());
}

std::optional<std::string> query_param(std::string_view query, std::string_view name) {
  for (const auto& piece : split(query, '&')) {
    auto eq = piece.find('=');
    if (eq != std::string::npos && std::string_view(piece).substr(0, eq) == name) {
      // The first match wins and is returned without percent-decoding: "a=1&a=2" gives "1".
      return piece.substr(eq + 1);
    }
  }
  return std::nullopt;
}

bool is_token_format(std::string_view text) {
  // 32 random bytes written as two lowercase hex digits each.
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::filesystem::path dashboard_token_path() {
  return vontari_dir() / "dashboard_token";
}

std::optional<std::string> read_dashboard_token() {
  auto text = read_file(dashboard_token_path());
  if (!text) return std::nullopt;
  std::string token = trim_copy(*text);
  // A malformed file counts as no token, so load_or_create_dashboard_token replaces it.
  if (!is_token_format(token)) return std::nullopt;
  return token;
}

Result<std::string> load_or_create_dashboard_token() {
  if (auto existing = read_dashboard_token()) return *existing;
  auto random = random_hex(32);
  if (!random) return std::move(random).error().context("could not make the dashboard token");
  std::string token = std::move(*random);
  if (auto written = write_file_atomic(dashboard_token_path(), token + "\n"); !written) {
    return std::move(written).error().context("could not store the dashboard token");
  }
  return token;
}

}  // namespace vrr::web
