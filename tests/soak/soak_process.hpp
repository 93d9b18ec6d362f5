#pragma once
// The bridge under test as a child process of the soak: started with its own environment and
// home, its output in a log file; its open descriptors and descendants read from /proc.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vrr::soak {

class ChildProcess {
 public:
  // Starts `program` with `args` (without argv[0]) and exactly `env`, in `cwd`, with standard
  // output and error appended to `log`.
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::vector<std::string>& env, const std::filesystem::path& cwd,
               const std::filesystem::path& log);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool running();
  // Sends `signal` and waits up to `limit` for the exit; the exit status (as waitpid gives
  // it) or nothing when it did not end in time.
  std::optional<int> stop(int signal, std::chrono::milliseconds limit);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Open descriptors of a process by kind: "socket", "pipe", "anon_inode:[eventfd]", a path
// ("file"), ...; and the full listing for reports.
struct FdCensus {
  std::size_t total = 0;
  std::map<std::string, std::size_t> by_kind;
  std::vector<std::string> listing;
};
std::optional<FdCensus> fd_census(pid_t pid);

// Makes this process the reaper of its orphaned descendants, so that a grandchild left by
// the bridge stays visible as our child after the bridge is gone.
void become_subreaper();
// Reaps children that have ended; returns their number.
int reap_children();
// Live processes whose parent is `pid` (zombies are not counted), with their command names.
std::vector<std::string> live_children_of(pid_t pid);
// Live descendants of `pid` (children, their children, ...).
std::vector<std::string> live_descendants_of(pid_t pid);

}  // namespace vrr::soak
