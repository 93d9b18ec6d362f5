#pragma once
// Whole-file reads and private, atomic whole-file writes for the runner's state files.

#include "util/error.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vrr {

// The whole file, or nothing when it is missing or unreadable.
std::optional<std::string> read_file(const std::filesystem::path& path);

// Replaces the file's content atomically: writes a temporary file in the same folder
// (readable by the owner only), flushes it and renames it over the target, so that a reader
// never sees half a file. Missing parent folders are created owner-only.
Status write_file_atomic(const std::filesystem::path& path, std::string_view content);

// Creates the folder and its parents; a folder this creates is owner-only.
Status create_private_dirs(const std::filesystem::path& dir);

}  // namespace vrr
