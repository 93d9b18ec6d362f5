#pragma once
// A file descriptor closed when it goes out of scope (POSIX side of the platform layer).

#include <unistd.h>

namespace vrr::platform {

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

}  // namespace vrr::platform
