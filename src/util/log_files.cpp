#include "util/log_files.hpp"

#include "util/log.hpp"

#include <spdlog/sinks/rotating_file_sink.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace vrr::log {

namespace {

using BaseSink = spdlog::sinks::rotating_file_sink<std::mutex>;

// Flushes after every line (spdlog's file sinks are final, so this wraps one).
class LineFlushedSink final : public spdlog::sinks::sink {
 public:
  explicit LineFlushedSink(std::shared_ptr<spdlog::sinks::sink> inner) : inner_(std::move(inner)) {}
  void log(const spdlog::details::log_msg& msg) override {
    inner_->log(msg);
    inner_->flush();
  }
  void flush() override { inner_->flush(); }
  void set_pattern(const std::string& pattern) override { inner_->set_pattern(pattern); }
  void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override {
    inner_->set_formatter(std::move(formatter));
  }

 private:
  std::shared_ptr<spdlog::sinks::sink> inner_;
};

spdlog::file_event_handlers following(std::optional<int> stream_fd, std::function<void()> opened) {
  spdlog::file_event_handlers handlers;
  handlers.after_open = [stream_fd, opened = std::move(opened)](const spdlog::filename_t&,
                                                                std::FILE* file) {
    const int fd = ::fileno(file);
    // The sink's own descriptor is not for the tools the bridge starts.
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    if (stream_fd && *stream_fd != fd) ::dup2(fd, *stream_fd);
    if (opened) opened();
  };
  return handlers;
}

}  // namespace

std::shared_ptr<spdlog::sinks::sink> rotating_stream_sink(const std::filesystem::path& file,
                                                          RotationLimits limits,
                                                          std::optional<int> stream_fd,
                                                          std::function<void()> opened) {
  return std::make_shared<LineFlushedSink>(
      std::make_shared<BaseSink>(file.string(), limits.max_bytes, limits.max_files, false,
                                 following(stream_fd, std::move(opened))));
}

Status follow_stream_file(const std::filesystem::path& file, RotationLimits limits, int stream_fd) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  const bool full = !ec && size >= limits.max_bytes;
  try {
    // Opening is all it is for: on open (and after the rotation) the stream is pointed at the
    // file, and the descriptor stays when the sink goes.
    BaseSink sink(file.string(), limits.max_bytes, limits.max_files, full,
                  following(stream_fd, {}));
  } catch (const std::exception& e) {
    return Error(e.what()).context("could not open " + file.string());
  }
  return {};
}

Status write_to_log_files(const std::filesystem::path& dir, RotationLimits limits, StreamFds fds) {
  const auto err_file = dir / "bridge.err.log";
  std::shared_ptr<spdlog::sinks::sink> sink;
  try {
    // Nothing writes the error stream through a sink: it is rotated along with the output.
    sink = rotating_stream_sink(dir / "bridge.out.log", limits, fds.out, [=] {
      if (fds.err) (void)follow_stream_file(err_file, limits, *fds.err);
    });
  } catch (const std::exception& e) {
    return Error(e.what()).context("could not open the log files in " + dir.string());
  }
  set_target(std::move(sink));
  return {};
}

bool fd_is_file(int fd, const std::filesystem::path& path) {
  struct stat a {};
  struct stat b {};
  if (::fstat(fd, &a) != 0 || ::stat(path.c_str(), &b) != 0) return false;
  return S_ISREG(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace vrr::log
