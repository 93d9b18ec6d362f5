#include "bridge/upload_links.hpp"

#include "util/files.hpp"
#include "util/strings.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <fstream>
#endif

namespace vrr::bridge {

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

void for_each_file_link(std::string_view text, const FileLinkVisitor& visit) {
  static constexpr std::string_view kScheme = "file:///";
  // The path keeps the third slash of the scheme: it is the root of a POSIX path.
  static constexpr std::size_t kPathOffset = 7;
  static constexpr std::string_view kStops = "\n\r\"')>]";
  // Links that overlap share their stop, their "#" and the blanks before their end: each is
  // searched for once, when a link starts past the last one found.
  std::size_t stop = 0;
  std::size_t hash = 0;
  std::size_t end = std::string_view::npos;
  std::size_t used_end = 0;  // `end` without the blanks before it
  std::size_t pos = 0;
  while ((pos = text.find(kScheme, pos)) != std::string_view::npos) {
    const std::size_t start = pos + kPathOffset;
    pos = start + 1;
    if (stop < start) stop = std::min(text.find_first_of(kStops, start), text.size());
    if (hash < start) hash = std::min(text.find('#', start), text.size());
    if (std::min(stop, hash) != end) {
      end = std::min(stop, hash);
      used_end = trim_end(text.substr(0, end)).size();
    }
    // The path's first character is the slash, never blank, so used_end > start.
    if (used_end - start > kMaxLinkPathBytes) continue;
    const std::string decoded = percent_decode(text.substr(start, used_end - start));
    std::string_view clean = trim(decoded);
    if (clean.starts_with('/') && (kWindows || is_drive_path(clean.substr(1)))) {
      clean.remove_prefix(1);
    }
    if (!visit(std::string(clean))) return;
  }
}

std::vector<std::string> file_link_paths(std::string_view text) {
  std::vector<std::string> out;
  for_each_file_link(text, [&out](std::string&& path) {
    out.push_back(std::move(path));
    return true;
  });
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
                                                        const IsRegularFile& accept) {
  std::vector<std::string> out;
  for_each_file_link(text, [&](std::string&& path) {
    if (has_uploadable_extension(path) && std::find(out.begin(), out.end(), path) == out.end() &&
        accept(path)) {
      out.push_back(std::move(path));
    }
    return true;
  });
  return out;
}

bool engine_writes_files(Engine engine) {
  return engine_traits(engine).writes_files;
}

namespace {

std::filesystem::path resolved_folder(const std::filesystem::path& dir) {
  if (dir.empty()) return {};
  std::error_code ec;
  auto real = std::filesystem::canonical(dir, ec);
  return ec ? std::filesystem::path() : real;
}

}  // namespace

UploadPolicy UploadPolicy::for_run(std::chrono::system_clock::time_point run_started,
                                   const std::filesystem::path& work_dir) {
  UploadPolicy policy;
  policy.run_started = run_started;
  policy.work_dir = resolved_folder(work_dir);
  std::error_code ec;
  policy.temp_dir = resolved_folder(std::filesystem::temp_directory_path(ec));
#ifndef _WIN32
  policy.user = static_cast<unsigned>(::geteuid());
#endif
  return policy;
}

bool upload_place_allowed(const std::filesystem::path& real, unsigned owner,
                          const UploadPolicy& policy) {
  if (path_is_within(policy.work_dir, real)) return true;
  return path_is_within(policy.temp_dir, real) && owner == policy.user;
}

RunUpload::~RunUpload() {
  close_fd();
}

std::chrono::system_clock::time_point upload_run_start(std::chrono::system_clock::time_point now) {
  // Two seconds of slack: Linux stamps files from a clock that lags the real one by up to a
  // tick, so a file written just after a whole second can carry the second before; FAT keeps
  // only even seconds.
  return std::chrono::floor<std::chrono::seconds>(now) - std::chrono::seconds(2);
}

RunUpload::RunUpload(RunUpload&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

RunUpload& RunUpload::operator=(RunUpload&& other) noexcept {
  if (this != &other) {
    close_fd();
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

#ifndef _WIN32

void RunUpload::close_fd() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Result<std::string> RunUpload::read(std::uint64_t max_bytes) {
  std::string bytes;
  char chunk[64 * 1024];
  for (;;) {
    ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      return Error::from(std::error_code(errno, std::generic_category()))
          .context("Failed to read file for upload: " + path_);
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
    if (bytes.size() > max_bytes) {
      return Error("File exceeds 15 MB upload limit", ErrorKind::InvalidData);
    }
  }
  return bytes;
}

Result<RunUpload> open_run_output(const std::string& path, const UploadPolicy& policy) {
  namespace fs = std::filesystem;
  if (path.empty() || path.find('\0') != std::string::npos) {
    return Error("not a file path", ErrorKind::InvalidData);
  }
  // Every symbolic link on the way, the last one included, is resolved here; the open below
  // then refuses a link that appears in between.
  std::error_code ec;
  const fs::path target = fs::canonical(fs::path(path), ec);
  if (ec) return Error::from(ec).context("cannot resolve " + path);
  int fd = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return Error::from(std::error_code(errno, std::generic_category()))
        .context("cannot open " + path);
  }
  RunUpload opened(path, fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    return Error::from(std::error_code(errno, std::generic_category()))
        .context("cannot inspect " + path);
  }
  if (!S_ISREG(st.st_mode)) return Error("not a regular file: " + path, ErrorKind::InvalidData);
  if (!upload_place_allowed(target, st.st_uid, policy)) {
    return Error("outside the run's folders: " + path, ErrorKind::InvalidData);
  }
  if (static_cast<std::uint64_t>(st.st_size) > policy.max_bytes) {
    return Error("File exceeds 15 MB upload limit", ErrorKind::InvalidData);
  }
  const auto written = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  if (written < policy.run_started) {
    return Error("written before this run started: " + path, ErrorKind::InvalidData);
  }
  // Reads block from here on: a regular file never waits.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return opened;
}

#else

void RunUpload::close_fd() {}

Result<std::string> RunUpload::read(std::uint64_t max_bytes) {
  std::ifstream in(std::filesystem::path(path_), std::ios::binary);
  if (!in) return Error("Failed to open file for upload: " + path_);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  if (bytes.size() > max_bytes) {
    return Error("File exceeds 15 MB upload limit", ErrorKind::InvalidData);
  }
  return bytes;
}

Result<RunUpload> open_run_output(const std::string& path, const UploadPolicy& policy) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path target = fs::canonical(fs::path(path), ec);
  if (ec) return Error::from(ec).context("cannot resolve " + path);
  auto st = fs::status(target, ec);
  if (ec || !fs::is_regular_file(st)) return Error("not a regular file: " + path);
  // No owner to compare here: the temporary folder is the user's own on Windows.
  if (!upload_place_allowed(target, policy.user, policy)) {
    return Error("outside the run's folders: " + path);
  }
  auto size = fs::file_size(target, ec);
  if (ec || size > policy.max_bytes) return Error("File exceeds 15 MB upload limit");
  auto written = std::chrono::clock_cast<std::chrono::system_clock>(fs::last_write_time(target));
  if (written < policy.run_started) return Error("written before this run started: " + path);
  return RunUpload(target.string(), -1);
}

#endif

std::vector<RunUpload> collect_run_uploads(std::string_view text, const UploadPolicy& policy) {
  std::vector<RunUpload> out;
  // Only taken paths are remembered: a list of every link seen would grow with the text.
  for_each_file_link(text, [&](std::string&& path) {
    if (out.size() >= policy.max_files) return false;
    if (!has_uploadable_extension(path)) return true;
    const auto taken = [&path](const RunUpload& f) { return f.path() == path; };
    if (std::any_of(out.begin(), out.end(), taken)) return true;
    if (auto opened = open_run_output(path, policy)) out.push_back(std::move(*opened));
    return true;
  });
  return out;
}

}  // namespace vrr::bridge
