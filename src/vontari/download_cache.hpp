#pragma once
// Keeping ~/.vontari/downloads from growing for ever: attachments are only needed while the
// message they came with is answered, so files older than a week are removed.

#include <chrono>
#include <cstddef>
#include <filesystem>

namespace vrr::vontari {

inline constexpr std::chrono::hours kDownloadMaxAge{7 * 24};

// ~/.vontari/downloads (the folder download_dir() places each file id's folder in).
std::filesystem::path downloads_root();

// Removes the files under `root` last written before `now - max_age`, and the folders that
// leaves empty. Symbolic links are removed as links, never followed. Returns how many files
// went; errors skip the entry.
std::size_t prune_download_cache(const std::filesystem::path& root,
                                 std::filesystem::file_time_type now,
                                 std::chrono::hours max_age = kDownloadMaxAge);

}  // namespace vrr::vontari
