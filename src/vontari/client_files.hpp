#pragma once
// The file-store side of the client that needs no network: media types, path encoding, the
// multipart body of an upload and where downloads are cached.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vrr::vontari {

// Uploads and downloads are limited to 15 MiB.
inline constexpr std::uint64_t kMaxFileBytes = 15ull * 1024 * 1024;

// Media type by extension (ASCII case ignored); "application/octet-stream" when unknown.
std::string guess_mime_type(const std::filesystem::path& path);

// Keeps ASCII letters, digits and "-._~"; every other byte becomes "%XX" (upper-case hex).
// A whole segment "." or ".." is encoded too ("%2E", "%2E%2E").
std::string percent_encode_path_segment(std::string_view text);

// The file name sent for an upload: the path's last component (or "generated_file.bin" when
// it is not UTF-8) with line feeds, carriage returns and double quotes replaced by "_".
std::string upload_file_name(const std::filesystem::path& path);

// "----VontariBridgeBoundary" and the nanoseconds since 1970.
std::string upload_boundary();

// The whole multipart/form-data body of an upload: the text fields LanguageCode, DynamicId
// and DynamicType, then the file part.
std::string upload_body(std::string_view boundary, std::string_view room_id,
                        std::string_view room_kind, std::string_view file_name,
                        std::string_view media_type, std::string_view content);

// ~/.vontari/downloads/<file id with everything but letters, digits and "-" as "_">.
std::filesystem::path download_dir(std::string_view file_id);

// The local name of a downloaded file, always one plain file name: the given name's last
// component with control characters and a leading "." or "-" replaced by "_", cut to 255
// bytes (keeping the extension); "attachment.bin" when it is not UTF-8 or nothing is left.
std::string download_file_name(std::string_view file_name);

}  // namespace vrr::vontari
