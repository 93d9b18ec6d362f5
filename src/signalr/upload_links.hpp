#pragma once
// Finding the local files an engine's answer links to with file:/// so that the bridge can
// attach them to its comment.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vrr::signalr {

// Every file:/// link's path in order of appearance: up to the first line end, quote, ")",
// ">" or "]"; cut at "#" and trimmed. "file:///C:/x" gives "C:/x" everywhere, "file:///tmp/x"
// gives "/tmp/x" on POSIX and "tmp/x" on Windows. Repeats and empty paths included.
std::vector<std::string> file_link_paths(std::string_view text);

// png, jpg, jpeg, webp, gif, svg, pdf, csv, xlsx, docx, pptx, mp3, wav, mp4, zip (any case).
bool has_uploadable_extension(std::string_view path);

using IsRegularFile = std::function<bool(const std::string&)>;

// The linked paths with an uploadable extension that name existing regular files, without
// repeats. `is_file` stands in for the file system in tests.
std::vector<std::string> extract_uploadable_local_files(std::string_view text,
                                                        const IsRegularFile& is_file);
std::vector<std::string> extract_uploadable_local_files(std::string_view text);

}  // namespace vrr::signalr
