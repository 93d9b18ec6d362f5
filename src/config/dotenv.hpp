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

// The first `.env` file in `start` or one of its parent folders.
std::optional<std::filesystem::path> find_dotenv(const std::filesystem::path& start);

// Reads the nearest `.env` from `start` upwards and sets each variable that is not already
// set. A missing or unreadable file changes nothing.
void merge_dotenv(const std::filesystem::path& start);

// merge_dotenv from the current folder, once per process: later calls do nothing, so that
// a configuration reload in a running process never writes the environment while other
// threads read it.
void merge_dotenv_once();

}  // namespace vrr
