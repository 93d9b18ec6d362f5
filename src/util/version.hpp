#pragma once
// The program's version and the name of the system it was built for, as reports show them.

#include <string_view>

namespace vrr {

// Set by the build (VRR_VERSION) in one generated unit, so that a release of another number
// compiles that unit alone.
extern const std::string_view kProgramVersion;

#if defined(_WIN32)
inline constexpr std::string_view kPlatformName = "windows";
#elif defined(__APPLE__)
inline constexpr std::string_view kPlatformName = "macos";
#else
inline constexpr std::string_view kPlatformName = "linux";
#endif

}  // namespace vrr
