#pragma once
// The waits and limits of a hub connection; tests shrink them.

#include <chrono>
#include <filesystem>
#include <optional>

namespace vrr::hub {

struct HubTimings {
  std::chrono::milliseconds connect_limit{15000};
  std::chrono::milliseconds config_period{1000};
  std::chrono::milliseconds ping_period{15000};
  std::chrono::milliseconds heartbeat_period{45000};
  // Two of the hub's 15 s keep-alive intervals without a byte: the connection is dead.
  std::chrono::milliseconds dead_after{30000};
  // How long a close frame may wait for the hub's answer.
  std::chrono::milliseconds close_limit{2000};
  // A frame the hub does not take within this (it stopped reading) ends the connection.
  std::chrono::milliseconds send_limit{30000};
  // The socket's own silence limit (it pings half-way), behind `dead_after`.
  std::chrono::milliseconds idle_limit{60000};
  // Extra trusted certificate for wss:// (tests).
  std::optional<std::filesystem::path> extra_ca_file;
};

}  // namespace vrr::hub
