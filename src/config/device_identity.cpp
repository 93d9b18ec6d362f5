/*
 * Works out the id and the display name a device goes by. The id comes from the first source that
 * yields a usable one: the environment, the machine id, the stored file, and last a generated
 * value that is written back to that file. The environment, platform calls and clock are reached
 * through DeviceSources, which system_device_sources() binds to the running process.
 */
#include "config/device_identity.hpp"

#include "lib_src/fmt.hpp"
#include "platform/platform.hpp"
#include "util/env.hpp"
#include "util/files.hpp"
#include "util/strings.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cstdint>

namespace vrr {

namespace {

// This program's application id for machine-specific ids; never change it, or every device
// registers anew.
constexpr std::array<std::uint8_t, 16> kApplicationId = {
    0xe4, 0x41, 0x3b, 0xb2, 0xc8, 0x81, 0x41, 0x89, 0x83, 0xe4, 0x78, 0x00, 0x06, 0xb8, 0xee, 0x6f};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hyphens are dropped wherever they stand, so the plain and the UUID spelling of an id give the
// same 16 bytes. The length check must come before the loop, which indexes two digits per byte.
std::optional<std::array<std::uint8_t, 16>> parse_id128(std::string_view text) {
  std::string digits;
  for (char c : trim(text)) {
    if (c != '-') digits += c;
  }
  if (digits.size() != 32) return std::nullopt;
  std::array<std::uint8_t, 16> bytes{};
  bool all_zero = true;
  for (std::size_t i = 0; i < 16; ++i) {
    int hi = hex_value(digits[2 * i]);
    int lo = hex_value(digits[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // The first digit is the high half: "e4" gives 14 * 16 + 4 = 228.
    bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    if (bytes[i] != 0) all_zero = false;
  }
  if (all_zero) return std::nullopt;
  return bytes;
}

// HOSTNAME is consulted only when COMPUTERNAME is unset. A blank value moves on to host_name(),
// and a fixed name ends the chain, so the result is never blank.
std::string device_name(const DeviceSources& src) {
  std::optional<std::string> chosen = src.env("COMPUTERNAME");
  if (!chosen) chosen = src.env("HOSTNAME");
  if (chosen && !is_blank(*chosen)) return *chosen;
  if (auto out = src.host_name(); out && is_valid_utf8(*out) && !is_blank(*out)) {
    return trim_copy(*out);
  }
  return "RO-Rirado-Host";
}

std::string device_id(const DeviceSources& src) {
  if (auto v = non_blank(src.env("VONTARI_DEVICE_ID"))) return *v;
  if (auto raw = src.machine_id()) {
    if (auto id = device_id_from_machine_id(*raw)) return *id;
  }
  // A stored id must be longer than 7, so a file cut down to "dev-123" is passed over and replaced
  // below.
  if (auto stored = read_file(src.device_id_file)) {
    std::string id = trim_copy(*stored);
    if (utf8_length(id) > 7) return id;
  }
  std::string id = generate_device_id(src.now(), src.process_id());
  (void)write_file_atomic(src.device_id_file, id);  // next start simply makes a new one
  return id;
}

}  // namespace

std::optional<std::string> app_specific_machine_id(std::string_view machine_id) {
  auto key = parse_id128(machine_id);
  if (!key) return std::nullopt;
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  // The machine id is the key and the application id the message. A failure here returns nothing,
  // and device_id() then falls back to the stored file.
  if (HMAC(EVP_sha256(), key->data(), static_cast<int>(key->size()), kApplicationId.data(),
           kApplicationId.size(), digest.data(), &length) == nullptr ||
      length < 16) {
    return std::nullopt;
  }
  // Version 4, RFC 4122 variant, as systemd marks its app-specific ids.
  digest[6] = static_cast<unsigned char>((digest[6] & 0x0f) | 0x40);
  // Keeps the low six bits and sets the top two to binary 10, so 0xff becomes 0xbf.
  digest[8] = static_cast<unsigned char>((digest[8] & 0x3f) | 0x80);
  std::string hex;
  // The padding to two digits keeps the length at 32: 0x0a must print as "0a", not "a".
  for (std::size_t i = 0; i < 16; ++i) hex += fmt::format("{:02x}", digest[i]);
  return hex;
}

std::optional<std::string> device_id_from_machine_id(std::string_view raw) {
  std::string kept;
  for (char c : raw) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      kept += c;
    } else if (c >= 'A' && c <= 'Z') {
      kept += static_cast<char>(c - 'A' + 'a');
    }
  }
  // "AB-12-cd" leaves "ab12cd", 6 characters, and is refused; "AB-12-cd-34" leaves 8 and gives
  // "dev-ab12cd34".
  if (kept.size() <= 7) return std::nullopt;
  return "dev-" + kept;
}

std::string generate_device_id(std::chrono::system_clock::time_point now, long pid) {
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  // A clock set before 1970 counts as 0 instead of wrapping to a huge number.
  unsigned long long n = nanos > 0 ? static_cast<unsigned long long>(nanos) : 0;
  return fmt::format("dev-{:x}-{:x}", n, static_cast<unsigned long>(pid));
}

DeviceSources system_device_sources() {
  DeviceSources s;
  s.env = [](std::string_view name) -> std::optional<std::string> {
    auto v = get_env(name);
    if (v && !is_valid_utf8(*v)) return std::nullopt;
    return v;
  };
#ifdef _WIN32
  s.machine_id = [] { return platform::machine_id(); };
#else
  // The raw machine id must not leave the machine; only its app-specific form does.
  s.machine_id = []() -> std::optional<std::string> {
    auto raw = platform::machine_id();
    if (!raw) return std::nullopt;
    return app_specific_machine_id(*raw);
  };
#endif
  s.host_name = [] { return platform::host_name(); };
  s.device_id_file = vontari_dir() / "device_id";
  s.now = [] { return std::chrono::system_clock::now(); };
  s.process_id = [] { return platform::process_id(); };
  return s;
}

DeviceIdentity resolve_device_identity_from(const DeviceSources& sources) {
  return DeviceIdentity{device_id(sources), device_name(sources)};
}

DeviceIdentity AppConfig::resolve_device_identity() {
  return resolve_device_identity_from(system_device_sources());
}

}  // namespace vrr
