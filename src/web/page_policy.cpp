#include "web/page_policy.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>
#include <vector>

namespace vrr::web {

namespace {

std::string sha256_source(std::string_view content) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(content.data()), content.size(), digest.data());
  std::array<unsigned char, 4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1> text{};
  const int n = EVP_EncodeBlock(text.data(), digest.data(), static_cast<int>(digest.size()));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(text.data()), n) + "'";
}

// 'self', then the hash source of every `<tag ...>content</tag>` in the page, in order.
std::string element_sources(std::string_view html, std::string_view tag) {
  const std::string open = "<" + std::string(tag);
  const std::string close = "</" + std::string(tag) + ">";
  std::string out = "'self'";
  std::size_t pos = 0;
  while ((pos = html.find(open, pos)) != std::string_view::npos) {
    const std::size_t after = pos + open.size();
    // "<scripts" or "<style-x" are other elements.
    if (after < html.size() && html[after] != '>' && html[after] != ' ') {
      pos = after;
      continue;
    }
    const std::size_t body = html.find('>', after);
    if (body == std::string_view::npos) break;
    const std::size_t end = html.find(close, body + 1);
    if (end == std::string_view::npos) break;
    // An empty element (a script that names its file) has nothing to allow.
    if (end > body + 1) out += ' ' + sha256_source(html.substr(body + 1, end - body - 1));
    pos = end + close.size();
  }
  return out;
}

}  // namespace

std::string page_security_policy(std::string_view html) {
  return "default-src 'none'; script-src " + element_sources(html, "script") + "; style-src " +
         element_sources(html, "style") +
         "; img-src 'self'; connect-src 'self'; base-uri 'none'; form-action 'none'; "
         "frame-ancestors 'none'";
}

}  // namespace vrr::web
