/*
 * Reads claims out of a token without verifying it. The text between the first and second dot is
 * turned from the URL-safe alphabet into standard Base64, decoded strictly and passed to the JSON
 * parser. The expiry test starts from the raw token and runs that decoder itself, while the user
 * id lookup takes a payload the caller has already decoded. No state is kept between calls.
 */
#include "vontari/client_jwt.hpp"

#include <array>
#include <chrono>
#include <limits>

namespace vrr::vontari {

namespace {

// Standard Base64 with padding; nothing on any invalid character or length.
std::optional<std::string> base64_decode(std::string_view in) {
  if (in.size() % 4 != 0) return std::nullopt;
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  out.reserve(in.size() / 4 * 3);
  for (std::size_t i = 0; i < in.size(); i += 4) {
    std::array<int, 4> v{};
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = in[i + k];
      if (c == '=') {
        // Padding only at the end of the last quantum, at most two characters.
        if (i + 4 != in.size() || k < 2) return std::nullopt;
        ++pad;
        v[k] = 0;
        continue;
      }
      // Data after padding is refused, so "QQ=A" fails here although each character is valid on
      // its own.
      if (pad > 0) return std::nullopt;
      v[k] = value(c);
      if (v[k] < 0) return std::nullopt;
    }
    // Four 6-bit values make 24 bits: "TWFu" is 19, 22, 5, 46, which gives 0x4D616E, "Man". With
    // "TQ==" only the top byte is written, "M".
    std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out += static_cast<char>((n >> 16) & 0xFF);
    if (pad < 2) out += static_cast<char>((n >> 8) & 0xFF);
    if (pad < 1) out += static_cast<char>(n & 0xFF);
  }
  return out;
}

}  // namespace

std::optional<Json> decode_jwt_payload(std::string_view token) {
  std::size_t first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view rest = token.substr(first + 1);
  std::string part(rest.substr(0, rest.find('.')));
  // The decoder knows neither "-" and "_" nor missing padding, so both are put right first. Six
  // characters gain two "="; a length of 4n+1 would gain three, which the decoder refuses.
  for (char& c : part) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (part.size() % 4 != 0) part += '=';
  auto bytes = base64_decode(part);
  if (!bytes) return std::nullopt;
  return parse_json_loose(*bytes);
}

bool is_jwt_expiring_soon(std::string_view token, std::int64_t margin_seconds,
                          std::int64_t now_unix) {
  auto payload = decode_jwt_payload(token);
  if (!payload) return true;
  if (!payload->is_object()) return false;
  auto it = payload->find("exp");
  if (it == payload->end()) return false;
  std::uint64_t exp = 0;
  if (it->is_number_unsigned()) {
    exp = it->get<std::uint64_t>();
  } else if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
    exp = static_cast<std::uint64_t>(it->get<std::int64_t>());
  } else {
    return false;
  }
  const std::uint64_t now = now_unix < 0 ? 0 : static_cast<std::uint64_t>(now_unix);
  const std::uint64_t margin = margin_seconds < 0 ? 0 : static_cast<std::uint64_t>(margin_seconds);
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // Saturates instead of wrapping, since a wrapped sum would make an expired token look valid.
  // With now 1000 and margin 60 the deadline is 1060: an exp of 1060 counts as expiring, 1061 does
  // not.
  const std::uint64_t deadline = now > max - margin ? max : now + margin;
  return deadline >= exp;
}

bool is_jwt_expiring_soon(std::string_view token, std::int64_t margin_seconds) {
  auto now = std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  return is_jwt_expiring_soon(token, margin_seconds, now);
}

std::optional<std::string> jwt_user_id(const Json& payload) {
  if (!payload.is_object()) return std::nullopt;
  static constexpr std::string_view kClaims[] = {
      "nameid",         "sub",
      "userId",         "http://schemas.xmlsoap.org/ws/2005/05/identity/claims/nameidentifier",
      "nameIdentifier",
  };
  for (std::string_view claim : kClaims) {
    auto it = payload.find(std::string(claim));
    if (it == payload.end()) continue;
    if (it->is_string()) return it->get<std::string>();
    // The first claim present decides: a numeric "nameid" gives nothing even when "sub" holds a
    // string.
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace vrr::vontari
