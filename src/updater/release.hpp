#pragma once
// The release record of the runner and version comparison.

#include "util/version.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vrr::updater {

// "linux", and the architecture of this build ("x86_64", "aarch64", ...).
std::string_view platform_name();
std::string_view architecture();

struct ReleaseInfo {
  std::string version;
  std::optional<std::string> changelog;
  std::optional<std::string> download_url;
  std::optional<std::map<std::string, std::string>> downloads;  // per platform name
  // Hex SHA-256 of the executable; when present, a download must match it.
  std::optional<std::string> sha256;

  // The JSON record, or nothing when it is not an object with a text `version` or a known
  // member has the wrong type (null counts as absent; unknown members are ignored).
  static std::optional<ReleaseInfo> parse(std::string_view json_text);

  // downloads[platform] when not blank, else download_url when not blank, else nothing.
  std::optional<std::string> resolve_download_url() const;
};

// Leading "v"s dropped, split at "."; pieces that are not unsigned 32-bit numbers (a leading
// "+" allowed) are dropped; compared from the left; with equal common parts, more parts win.
bool is_newer(std::string_view candidate, std::string_view current);

}  // namespace vrr::updater
