#pragma once
// The dashboard's page, its style sheet, script and images, built into the program (see
// cmake/embed_assets.cmake).

#include <span>
#include <string_view>
#include <vector>

namespace vrr::web {

struct EmbeddedAsset {
  std::string_view name;  // file name under src/web/assets, e.g. "logo.png"
  std::span<const unsigned char> bytes;
};

// Every embedded file, sorted by name.
const std::vector<EmbeddedAsset>& embedded_assets();

// The named file's bytes; empty when there is no such file.
std::span<const unsigned char> asset_bytes(std::string_view name);

inline std::string_view as_text(std::span<const unsigned char> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace vrr::web
