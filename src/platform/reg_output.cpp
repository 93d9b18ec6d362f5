/*
 * Takes the machine id from registry query text: the last word of the first line that mentions
 * MachineGuid, so "MachineGuid REG_SZ ab-12" gives "ab-12".
 */
#include "platform/platform.hpp"

#include "util/strings.hpp"

#include <cctype>

namespace vrr::platform {

std::optional<std::string> machine_guid_from_reg_output(std::string_view output) {
  for (const std::string& raw : split(output, '\n')) {
    std::string_view line = raw;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find("MachineGuid") == std::string_view::npos) continue;
    std::optional<std::string> last;
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      size_t start = i;
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
      // Each word replaces the one before, which leaves the line's last word in `last`.
      if (i > start) last = std::string(line.substr(start, i - start));
    }
    return last;
  }
  return std::nullopt;
}

}  // namespace vrr::platform
