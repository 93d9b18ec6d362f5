#pragma once
// Engine names and their aliases. Kept beside the display names, which need them; the
// configuration module re-exports the declaration for its users.

#include <optional>
#include <string>
#include <string_view>

namespace vrr {

// Canonical engine id for a name or alias ("claude" -> "claude-code"), or nothing.
std::optional<std::string> normalize_provider_name(std::string_view name);

}  // namespace vrr
