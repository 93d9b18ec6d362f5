#pragma once
// A background instance's output files, bounded: log lines go to bridge.out.log through
// spdlog's rotating sink, and standard output and error follow the current files, so what the
// process (or a library) writes to them directly is kept within the same few files.

#include "lib_src/fmt.hpp"
#include "util/error.hpp"

#include <spdlog/sinks/sink.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace vrr::log {

struct RotationLimits {
  // A file past this is renamed to <name>.1.log (the older ones moving up) and started anew.
  std::size_t max_bytes = 10 * 1024 * 1024;
  // Old files kept beside the current one.
  std::size_t max_files = 3;
};

// A sink appending to `file` that rotates it within `limits`. Each time it opens a file,
// `stream_fd` (when given) is made a descriptor of that file too, and `opened` is called.
// Every line is flushed, so `tail -f` shows it at once. Throws spdlog::spdlog_ex when the file
// cannot be opened.
std::shared_ptr<spdlog::sinks::sink> rotating_stream_sink(const std::filesystem::path& file,
                                                          RotationLimits limits,
                                                          std::optional<int> stream_fd,
                                                          std::function<void()> opened = {});

// Makes `stream_fd` a descriptor of `file`; first rotates the file when it has reached the
// limit. For a stream that nothing writes through a sink, so nothing else rotates it.
Status follow_stream_file(const std::filesystem::path& file, RotationLimits limits, int stream_fd);

// The descriptors that follow the files; none to leave one alone.
struct StreamFds {
  std::optional<int> out = 1;
  std::optional<int> err = 2;
};

// Sends the log lines to bridge.out.log in `dir` (see rotating_stream_sink), with `fds.out`
// following it and `fds.err` following bridge.err.log, which is rotated at this start and
// whenever the output file is. On an error nothing changes.
Status write_to_log_files(const std::filesystem::path& dir, RotationLimits limits = {},
                          StreamFds fds = {});

// Whether the descriptor is the file at `path` (a service manager may have opened it for us).
bool fd_is_file(int fd, const std::filesystem::path& path);

}  // namespace vrr::log
