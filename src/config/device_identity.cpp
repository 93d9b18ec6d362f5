#include "config/device_identity.hpp"

#include "platform/platform.hpp"
#include "util/env.hpp"
#include "util/files.hpp"
#include "util/strings.hpp"

#include <fmt/format.h>

namespace vrr {

namespace {

std::string device_name(const DeviceSources& src) {
  std::optional<std::string> chosen = src.env("COMPUTERNAME");
  if (!chosen) chosen = src.env("HOSTNAME");
  if (chosen && !is_blank(*chosen)) return *chosen;
  if (auto out = src.hostname_output(); out && is_valid_utf8(*out) && !is_blank(*out)) {
    return trim_copy(*out);
  }
  return "RO-Rirado-Host";
}

std::string device_id(const DeviceSources& src) {
  if (auto v = non_blank(src.env("VONTARI_DEVICE_ID"))) return *v;
  if (auto raw = src.machine_id()) {
    if (auto id = device_id_from_machine_id(*raw)) return *id;
  }
  if (auto stored = read_file(src.device_id_file)) {
    std::string id = trim_copy(*stored);
    if (utf8_length(id) > 7) return id;
  }
  std::string id = generate_device_id(src.now(), src.process_id());
  (void)write_file_atomic(src.device_id_file, id);  // next start simply makes a new one
  return id;
}

}  // namespace

std::optional<std::string> device_id_from_machine_id(std::string_view raw) {
  std::string kept;
  for (char c : raw) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      kept += c;
    } else if (c >= 'A' && c <= 'Z') {
      kept += static_cast<char>(c - 'A' + 'a');
    }
  }
  if (kept.size() <= 7) return std::nullopt;
  return "dev-" + kept;
}

std::string generate_device_id(std::chrono::system_clock::time_point now, long pid) {
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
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
  s.machine_id = [] { return platform::machine_id(); };
  s.hostname_output = []() -> std::optional<std::string> {
    platform::ProgramRequest req;
    req.program = "hostname";
    req.timeout = std::chrono::seconds(5);
    auto out = platform::run_program(req);
    if (!out) return std::nullopt;
    return out->out;
  };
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
