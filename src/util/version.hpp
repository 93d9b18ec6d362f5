#pragma once
// The program's version and the name of the system it was built for, as reports show them.

#include <string_view>

namespace vrr {

inline constexpr std::string_view kProgramVersion = "0.1.1";

#if defined(_WIN32)
inline constexpr std::string_view kPlatformName = "windows";
#elif defined(__APPLE__)
inline constexpr std::string_view kPlatformName = "macos";
#else
inline constexpr std::string_view kPlatformName = "linux";
#endif

}  // namespace vrr
