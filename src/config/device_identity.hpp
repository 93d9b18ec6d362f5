#pragma once
// How the device id and name are chosen, over replaceable sources so that each step can be
// tried without touching the machine.

#include "config/app_config.hpp"

#include <functional>

namespace vrr {

struct DeviceSources {
  AppConfig::EnvLookup env;
  // The machine's identifier as it may be sent: MachineGuid as Windows stores it, elsewhere
  // app_specific_machine_id of the machine id; nothing when unavailable.
  std::function<std::optional<std::string>()> machine_id;
  // The computer's name as the `hostname` command prints it (surrounding blanks are
  // ignored), or nothing when the system has none.
  std::function<std::optional<std::string>()> host_name;
  std::filesystem::path device_id_file;
  // Used only when a new id has to be generated.
  std::function<std::chrono::system_clock::time_point()> now;
  std::function<long()> process_id;
};

// The sources of this machine and process.
DeviceSources system_device_sources();

DeviceIdentity resolve_device_identity_from(const DeviceSources& sources);

// The machine id as this program may show it to others: never the raw /etc/machine-id, which
// must stay private to the machine, but HMAC-SHA256 keyed by it over this program's own fixed
// application id, cut to 128 bits and marked as a version 4 UUID, in 32 lower-case hex digits.
// The same value `systemd-id128 machine-id --app-specific=<application id>` prints, so it is
// stable per machine and cannot be linked to the ids other programs derive. Nothing when
// `machine_id` is not a 128-bit id (32 hex digits, hyphens allowed) or is all zeros.
std::optional<std::string> app_specific_machine_id(std::string_view machine_id);

// "dev-" and the identifier's ASCII letters and digits in lower case, when more than 7 remain.
std::optional<std::string> device_id_from_machine_id(std::string_view raw);

// "dev-<nanoseconds since 1970 in hex>-<process id in hex>".
std::string generate_device_id(std::chrono::system_clock::time_point now, long pid);

}  // namespace vrr
