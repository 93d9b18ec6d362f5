#include "vontari/client_files.hpp"

#include "http/client.hpp"
#include "util/env.hpp"
#include "util/strings.hpp"

#include <chrono>

namespace vrr::vontari {

namespace fs = std::filesystem;

namespace {

// The longest prefix of at most `max` bytes that does not split a UTF-8 sequence.
std::string utf8_prefix_bytes(std::string_view text, std::size_t max) {
  if (text.size() <= max) return std::string(text);
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

}  // namespace

std::string guess_mime_type(const fs::path& path) {
  const std::string octet = "application/octet-stream";
  std::string ext = path.extension().string();
  if (ext.size() <= 1 || !is_valid_utf8(ext)) return octet;
  ext = to_lower_ascii(ext.substr(1));
  static constexpr std::pair<std::string_view, std::string_view> kTable[] = {
      {"txt", "text/plain; charset=utf-8"},
      {"md", "text/plain; charset=utf-8"},
      {"csv", "text/csv"},
      {"json", "application/json"},
      {"pdf", "application/pdf"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"svg", "image/svg+xml"},
      {"mp3", "audio/mpeg"},
      {"wav", "audio/wav"},
      {"ogg", "audio/ogg"},
      {"mp4", "video/mp4"},
  };
  for (const auto& [e, type] : kTable) {
    if (ext == e) return std::string(type);
  }
  return octet;
}

std::string percent_encode_path_segment(std::string_view text) {
  // "." and ".." as a whole segment would climb the path on the server.
  if (text == ".") return "%2E";
  if (text == "..") return "%2E%2E";
  return http::percent_encode(text);
}

std::string upload_file_name(const fs::path& path) {
  std::string name = path.filename().string();
  if (name.empty() || !is_valid_utf8(name)) name = "generated_file.bin";
  for (char& c : name) {
    if (c == '\n' || c == '\r' || c == '"') c = '_';
  }
  return name;
}

std::string upload_boundary() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  return "----VontariBridgeBoundary" + std::to_string(ns < 0 ? 0 : ns);
}

std::string upload_body(std::string_view boundary, std::string_view room_id,
                        std::string_view room_kind, std::string_view file_name,
                        std::string_view media_type, std::string_view content) {
  const std::string_view crlf = "\r\n";
  std::string body;
  body.reserve(content.size() + 1024);
  const std::pair<std::string_view, std::string_view> fields[] = {
      {"LanguageCode", "TR"}, {"DynamicId", room_id}, {"DynamicType", room_kind}};
  for (const auto& [name, value] : fields) {
    body.append("--").append(boundary).append(crlf);
    body.append("Content-Disposition: form-data; name=\"").append(name).append("\"").append(crlf);
    body.append(crlf);
    body.append(value).append(crlf);
  }
  body.append("--").append(boundary).append(crlf);
  body.append("Content-Disposition: form-data; name=\"File\"; filename=\"")
      .append(file_name)
      .append("\"")
      .append(crlf);
  body.append("Content-Type: ").append(media_type).append(crlf);
  body.append(crlf);
  body.append(content);
  body.append(crlf);
  body.append("--").append(boundary).append("--").append(crlf);
  return body;
}

fs::path download_dir(std::string_view file_id) {
  std::optional<std::string> home = get_env("HOME");
  if (!home) home = get_env("USERPROFILE");
  std::string safe_id(file_id);
  for (char& c : safe_id) {
    bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!keep) c = '_';
  }
  return fs::path(home.value_or(".")) / ".vontari" / "downloads" / safe_id;
}

std::string download_file_name(std::string_view file_name) {
  // The name comes from whoever sent the attachment: both separators count, whatever the
  // system, and what is left must be one plain file name.
  std::string_view trimmed = file_name;
  while (!trimmed.empty() && (trimmed.back() == '/' || trimmed.back() == '\\')) {
    trimmed.remove_suffix(1);
  }
  std::size_t cut = trimmed.find_last_of("/\\");
  std::string name(cut == std::string_view::npos ? trimmed : trimmed.substr(cut + 1));
  if (!is_valid_utf8(name)) return "attachment.bin";
  // Control characters (C0, DEL and C1) would reach terminals and shells.
  std::string clean;
  clean.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F) {
      clean += '_';
    } else if (c == 0xC2 && i + 1 < name.size() &&
               static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
      clean += '_';
      ++i;
    } else {
      clean += name[i];
    }
  }
  // A leading dot hides the file (and "." or ".." name folders); a leading dash reads as an
  // option to any tool the path is handed to.
  for (char& c : clean) {
    if (c != '.' && c != '-') break;
    c = '_';
  }
  // At most 255 bytes, the longest name file systems take; the extension is kept.
  constexpr std::size_t kMaxName = 255;
  if (clean.size() > kMaxName) {
    std::string ext;
    if (auto dot = clean.rfind('.'); dot != std::string::npos && clean.size() - dot <= 16) {
      ext = clean.substr(dot);
    }
    clean = utf8_prefix_bytes(std::string_view(clean).substr(0, clean.size() - ext.size()),
                              kMaxName - ext.size()) +
            ext;
  }
  if (clean.empty() || clean.find_first_not_of('_') == std::string::npos) {
    return "attachment.bin";
  }
  return clean;
}

}  // namespace vrr::vontari
