#pragma once
// Replacing the running executable with a downloaded one. On Linux a running executable can be
// replaced by a rename over it (the running process keeps its own copy), so the new file takes
// the old one's place in one atomic step and a failure at any point leaves the old file as it
// was.

#include "util/error.hpp"

#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace vrr::updater {

// The file-system steps of the swap; tests make single steps fail.
struct SwapSteps {
  std::function<std::error_code(const std::filesystem::path& from, const std::filesystem::path& to)>
      rename;
  std::function<std::error_code(const std::filesystem::path&, std::filesystem::perms)>
      set_permissions;
  // Flushes the file's content to the disk.
  std::function<std::error_code(const std::filesystem::path&)> sync;

  static SwapSteps real();
};

// Whether the bytes start like an executable of this platform (ELF, this build's machine).
bool is_platform_executable(std::string_view head);

// The temporary file of an update beside the executable: ".vontari_update_" + pid + ".tmp".
std::filesystem::path update_temp_path(const std::filesystem::path& executable, long pid);

// Writes `bytes` to the temporary file beside `executable` and swaps it in
// (install_update_file).
Status apply_update(const std::filesystem::path& executable, std::string_view bytes,
                    const SwapSteps& steps = SwapSteps::real());

// Swaps a complete file from the executable's folder in: checks that it is an executable of
// this platform, gives it the old file's permission bits, flushes it to the disk and renames
// it over the executable. On any failure the new file is removed and the old one stays.
Status install_update_file(const std::filesystem::path& executable,
                           const std::filesystem::path& new_file,
                           const SwapSteps& steps = SwapSteps::real());

}  // namespace vrr::updater
