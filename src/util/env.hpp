#pragma once
// Reading the process environment.

#include <optional>
#include <string>
#include <string_view>

namespace vrr {

// The variable's value when it is set, as it is.
std::optional<std::string> get_env(std::string_view name);
// Set and not blank after trimming: the trimmed value.
std::optional<std::string> get_env_trimmed(std::string_view name);
void set_env(std::string_view name, std::string_view value);
void unset_env(std::string_view name);

}  // namespace vrr
