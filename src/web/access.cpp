/*
 * Decides whether a request to the local dashboard is accepted, and manages the secret token that
 * proves it. The origin and host checks compare headers with this machine's loopback names and the
 * given port; request_has_token looks for the token in a bearer header or a cookie. The token
 * lives in one file, which load_or_create_dashboard_token reuses, or fills with fresh random
 * bytes.
 */
#include "web/access.hpp"

#include "config/app_config.hpp"
#include "util/files.hpp"
#include "util/strings.hpp"

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>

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
      // One matching credential is enough; |= keeps a later wrong one from undoing it.
      ok |= constant_time_equals(trim(v.substr(7)), token);
    }
  }
  for (const auto& value : request.header_values("cookie")) {
    for (const auto& piece : split(value, ';')) {
      std::string_view p = trim(piece);
      auto eq = p.find('=');
      if (eq == std::string_view::npos || trim(p.substr(0, eq)) != "vontari_dashboard") continue;
      ok |= constant_time_equals(trim(p.substr(eq + 1)), token);
    }
  }
  return ok;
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
  std::array<unsigned char, 32> raw{};
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) {
    return Error("no secure random bytes for the dashboard token");
  }
  std::string token;
  for (unsigned char b : raw) token += fmt::format("{:02x}", b);
  // Stored before it is returned, so a failed write yields an error and not a token that is
  // missing from disk.
  if (auto written = write_file_atomic(dashboard_token_path(), token + "\n"); !written) {
    return std::move(written).error().context("could not store the dashboard token");
  }
  return token;
}

}  // namespace vrr::web
