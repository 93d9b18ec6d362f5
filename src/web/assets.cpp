/*
 * Finds an embedded file by exact, case-sensitive name with a linear scan, returning a view that
 * copies nothing.
 */
#include "web/assets.hpp"

#include <algorithm>

namespace vrr::web {

std::span<const unsigned char> asset_bytes(std::string_view name) {
  const auto& all = embedded_assets();
  auto it = std::find_if(all.begin(), all.end(), [&](const auto& a) { return a.name == name; });
  if (it == all.end()) return {};
  return it->bytes;
}

}  // namespace vrr::web
