#pragma once
// The `.env` file: simple NAME=value lines merged into the process environment, where
// variables that are already set keep their values.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrr {

// Parses `.env` content. Accepts `NAME=value`, an optional leading `export `, comments
// starting with `#`, single quotes (literal), double quotes (with \n, \t, \", \\ escapes) and
// unquoted values (trimmed, a ` #` comment cut off). Lines that do not fit are skipped.
std::vector<std::pair<std::string, std::string>> parse_dotenv(std::string_view content);

// The folders searched for `.env`, nearest first: `start` and its parents up to and including
// `home` when `start` lies inside `home`; only `start` otherwise (above the home folder live
// shared folders such as the system's temporary one, where anyone can leave a file).
std::vector<std::filesystem::path> dotenv_search_dirs(const std::filesystem::path& start,
                                                      const std::filesystem::path& home);

// Whether a `.env` with this owner and permission bits may set the environment of `user`:
// the user's own or root's, and writable by neither group nor others.
bool dotenv_trusted(unsigned owner, unsigned mode, unsigned user);

// The first `.env` file in the folders above.
std::optional<std::filesystem::path> find_dotenv(const std::filesystem::path& start,
                                                 const std::filesystem::path& home);

// What merge_dotenv did.
struct DotenvMerge {
  std::optional<std::filesystem::path> file;  // the file found
  std::optional<std::string> refused;         // why it was not read (also logged as a warning)
};

// Reads the nearest `.env` (see find_dotenv) and sets each variable that is not already set.
// A missing or unreadable file changes nothing; an untrusted one is refused with a warning
// that names it.
DotenvMerge merge_dotenv(const std::filesystem::path& start, const std::filesystem::path& home);

// merge_dotenv from the current folder within the user's home folder, once per process: later calls
// do nothing, so that a configuration reload in a running process never writes the environment
// while other threads read it.
void merge_dotenv_once();

}  // namespace vrr
