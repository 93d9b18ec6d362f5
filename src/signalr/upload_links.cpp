#include "signalr/upload_links.hpp"

#include "util/strings.hpp"

#include <algorithm>
#include <array>
#include <system_error>

namespace vrr::signalr {

namespace {

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// "C:..." (a Windows drive), which loses the slash of "file:///C:/..." on every platform.
bool is_drive_path(std::string_view p) {
  return p.size() >= 2 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) &&
         p[1] == ':';
}

}  // namespace

std::vector<std::string> file_link_paths(std::string_view text) {
  static constexpr std::string_view kScheme = "file:///";
  // The path keeps the third slash of the scheme: it is the root of a POSIX path.
  static constexpr std::size_t kPathOffset = 7;
  static constexpr std::string_view kStops = "\n\r\"')>]";
  std::vector<std::string> out;
  std::size_t pos = 0;
  while ((pos = text.find(kScheme, pos)) != std::string_view::npos) {
    const std::size_t start = pos + kPathOffset;
    std::size_t end = text.find_first_of(kStops, start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view path = text.substr(start, end - start);
    if (auto hash = path.find('#'); hash != std::string_view::npos) path = path.substr(0, hash);
    path = trim(path);
    if (path.starts_with('/') && (kWindows || is_drive_path(path.substr(1)))) {
      path.remove_prefix(1);
    }
    out.emplace_back(path);
    pos = start + 1;
  }
  return out;
}

bool has_uploadable_extension(std::string_view path) {
  static constexpr std::array<std::string_view, 15> kExtensions = {
      "png",  "jpg",  "jpeg", "webp", "gif", "svg", "pdf", "csv",
      "xlsx", "docx", "pptx", "mp3",  "wav", "mp4", "zip"};
  const std::string ext =
      to_lower_ascii(std::filesystem::path(std::string(path)).extension().string());
  if (ext.size() < 2) return false;
  return std::find(kExtensions.begin(), kExtensions.end(), std::string_view(ext).substr(1)) !=
         kExtensions.end();
}

std::vector<std::string> extract_uploadable_local_files(std::string_view text,
                                                        const IsRegularFile& is_file) {
  std::vector<std::string> out;
  for (std::string& path : file_link_paths(text)) {
    if (!has_uploadable_extension(path)) continue;
    if (std::find(out.begin(), out.end(), path) != out.end()) continue;
    if (!is_file(path)) continue;
    out.push_back(std::move(path));
  }
  return out;
}

std::vector<std::string> extract_uploadable_local_files(std::string_view text) {
  return extract_uploadable_local_files(text, [](const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(path), ec);
  });
}

}  // namespace vrr::signalr
