#include "util/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <sstream>

namespace vrr {

namespace fs = std::filesystem;

fs::path real_folder(const fs::path& dir) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(dir, ec);
  if (ec) real = fs::absolute(dir, ec).lexically_normal();
  if (!real.has_filename() && real.has_relative_path()) real = real.parent_path();
  return real;
}

bool path_is_within(const fs::path& root, const fs::path& path) {
  if (root.empty()) return false;
  auto p = path.begin();
  for (const fs::path& part : root) {
    if (part.empty()) continue;  // the empty element a trailing slash leaves
    if (p == path.end() || *p != part) return false;
    ++p;
  }
  return true;
}

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(ss).str();
}

Status create_private_dirs(const fs::path& dir) {
  if (dir.empty()) return {};
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return {};
  if (auto parent = dir.parent_path(); !parent.empty() && parent != dir) {
    if (auto st = create_private_dirs(parent); !st) return st;
  }
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return Error::from(std::error_code(errno, std::generic_category()))
        .context("could not create folder " + dir.string());
  }
  return {};
}

namespace {

// Writes `content` to a temporary neighbour of `path` with the given permission bits and
// renames it over `path`.
Status write_and_rename(const fs::path& path, std::string_view content, mode_t mode) {
  static std::atomic<unsigned> counter{0};
  fs::path tmp = path;
  tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  auto fail = [&](const std::string& what) -> Status {
    int err = errno;
    ::unlink(tmp.c_str());
    return Error::from(std::error_code(err, std::generic_category()))
        .context(what + " " + path.string());
  };
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail("could not create");
  size_t written = 0;
  while (written < content.size()) {
    ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return fail("could not write");
    }
    written += static_cast<size_t>(n);
  }
  // The mode given at creation is narrowed by the umask; set it as asked.
  if (mode != 0600 && ::fchmod(fd, mode) != 0) {
    ::close(fd);
    return fail("could not write");
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) return fail("could not write");
  if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("could not replace");
  return {};
}

}  // namespace

Status write_file_atomic(const fs::path& path, std::string_view content) {
  if (auto st = create_private_dirs(path.parent_path()); !st) return st;
  return write_and_rename(path, content, 0600);
}

namespace {

Status replace_at_link_target(const fs::path& path, std::string_view content, mode_t keep_bits) {
  std::error_code ec;
  fs::path target = path;
  if (fs::is_symlink(path, ec)) {
    target = fs::weakly_canonical(path, ec);
    if (ec) {
      return Error::from(ec).context("could not follow the link " + path.string());
    }
  }
  mode_t mode = 0600;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & keep_bits;
  } else if (errno != ENOENT) {
    return Error::from(std::error_code(errno, std::generic_category()))
        .context("could not read the permissions of " + target.string());
  }
  if (auto made = create_private_dirs(target.parent_path()); !made) return made;
  return write_and_rename(target, content, mode);
}

}  // namespace

Status replace_file_keeping_mode(const fs::path& path, std::string_view content) {
  return replace_at_link_target(path, content, 07777);
}

Status replace_secret_file(const fs::path& path, std::string_view content) {
  return replace_at_link_target(path, content, 0700);
}

}  // namespace vrr
