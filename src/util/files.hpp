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

// Replaces a file that other programs also own (an AI tool's settings) the same atomic way,
// without changing what its owner chose: an existing file keeps its permission bits, and a
// symbolic link is followed so that the file it points to is replaced, not the link. A file
// this creates is readable by the owner only.
Status replace_file_keeping_mode(const std::filesystem::path& path, std::string_view content);
// The same for a file that is to hold one of our secrets: an existing file keeps its owner's
// permission bits but loses those of its group and of others, which would let any other user
// of the computer read the secret.
Status replace_secret_file(const std::filesystem::path& path, std::string_view content);

// The folder with links resolved as far as it exists (the rest kept lexically), without the
// empty last element a trailing slash leaves, so that folders compare equal.
std::filesystem::path real_folder(const std::filesystem::path& dir);

// Whether `path` is `root` or lies below it, comparing whole components ("/a/bc" is not
// inside "/a/b"). Purely lexical: resolve links first where they matter.
bool path_is_within(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace vrr
