/*
 * Forks and execs one program with a prepared environment, polls waitpid to learn of its end, and
 * reads /proc for open descriptors and related processes. The wait status can be collected once,
 * so running keeps it in status_, and stop and the destructor both get it through there.
 * reap_children collects any ended child, a ChildProcess's own included, so call it after that
 * child's status has been taken. The two live_ functions each filter a single snapshot from
 * all_processes.
 */
#include "soak/soak_process.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vrr::soak {

namespace fs = std::filesystem;

ChildProcess::ChildProcess(const fs::path& program, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, const fs::path& cwd,
                           const fs::path& log) {
  // Everything the child needs is prepared before fork: only async-signal-safe calls after.
  std::vector<std::string> argv_s;
  argv_s.push_back(program.string());
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of argv_s, so that vector has to be complete first: a later
  // push_back could move the strings. The same holds for env_s below.
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s = env;
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string cwd_s = cwd.string();
  const std::string program_s = program.string();
  // O_APPEND keeps what the log already holds. dup2 does not copy the close-on-exec flag, so
  // descriptors 0 to 2 stay open across the exec.
  int log_fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (log_fd < 0) throw std::runtime_error("cannot open " + log.string());
  int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const long open_max = ::sysconf(_SC_OPEN_MAX);
  // sysconf gives -1 when there is no fixed limit. A limit of 1024 is used as it is; 1048576 is
  // cut to 65536, which bounds the close loop in the child.
  const int max_fd = open_max > 0 && open_max < 65536 ? static_cast<int>(open_max) : 65536;

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // A soak that dies (a crash, a kill) takes the bridge with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    ::dup2(null_fd, 0);
    ::dup2(log_fd, 1);
    ::dup2(log_fd, 2);
    // Nothing of the soak's (the fake server's listening socket above all) may live on in
    // the bridge: it would keep the port after a stop and count among the bridge's descriptors.
    for (int fd = 3; fd < max_fd; ++fd) ::close(fd);
    // _exit skips the exit handlers and stdio buffers inherited from the parent. The codes reach
    // the parent through waitpid: a failed exec shows as the raw status 32512 (127 << 8).
    if (::chdir(cwd_s.c_str()) != 0) ::_exit(126);
    ::execve(program_s.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(log_fd);
  ::close(null_fd);
}

ChildProcess::~ChildProcess() {
  // Once the status is collected the pid may belong to another process, so no signal is sent then.
  if (pid_ > 0 && !status_) (void)stop(SIGKILL, std::chrono::seconds(5));
}

bool ChildProcess::running() {
  if (status_) return false;
  int st = 0;
  // Gives 0 while the child runs and its pid once, when it has ended; a second wait for the same
  // child would fail.
  pid_t r = ::waitpid(pid_, &st, WNOHANG);
  if (r == pid_) status_ = st;
  return !status_;
}

std::optional<int> ChildProcess::stop(int signal, std::chrono::milliseconds limit) {
  // An uncollected child keeps its pid reserved even after it has ended, so the kill below cannot
  // hit a stranger.
  if (!running()) return status_;
  ::kill(pid_, signal);
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!running()) return status_;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The child is still uncollected here, so the caller may call again with a stronger signal.
  return std::nullopt;
}

std::optional<FdCensus> fd_census(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return std::nullopt;
  FdCensus c;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code lec;
    std::string target = fs::read_symlink(it->path(), lec).string();
    if (lec) continue;  // closed meanwhile
    std::string kind;
    if (target.starts_with("socket:")) {
      kind = "socket";
    } else if (target.starts_with("pipe:")) {
      kind = "pipe";
    } else if (target.starts_with("anon_inode:")) {
      // The bracketed part names the type, as in anon_inode:[eventpoll]. For sockets and pipes it
      // is an inode number, which would make every descriptor a kind of its own.
      kind = target;
    } else {
      kind = "file";
    }
    ++c.total;
    ++c.by_kind[kind];
    c.listing.push_back(it->path().filename().string() + " -> " + target);
  }
  return c;
}

void become_subreaper() {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
}

int reap_children() {
  int n = 0;
  int st = 0;
  while (::waitpid(-1, &st, WNOHANG) > 0) ++n;
  return n;
}

namespace {

struct ProcInfo {
  pid_t pid;
  pid_t ppid;
  char state;
  std::string comm;
};

std::vector<ProcInfo> all_processes() {
  std::vector<ProcInfo> out;
  DIR* d = ::opendir("/proc");
  if (d == nullptr) return out;
  while (dirent* e = ::readdir(d)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    // Skips names that are not wholly digits, such as "self" or "meminfo".
    if (end == e->d_name || *end != '\0') continue;
    std::ifstream in("/proc/" + std::string(e->d_name) + "/stat");
    std::string line;
    // The process may have ended since readdir named it.
    if (!std::getline(in, line)) continue;
    // "pid (comm) state ppid ...": the name may hold spaces and parentheses.
    auto open = line.find('(');
    auto close = line.rfind(')');
    // From "7 (a) b) S 1" the first '(' and the last ')' give the name "a) b", and the state
    // starts two characters after the last ')'.
    if (open == std::string::npos || close == std::string::npos || close + 4 > line.size())
      continue;
    ProcInfo p;
    p.pid = static_cast<pid_t>(pid);
    p.comm = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 2));
    rest >> p.state >> p.ppid;
    out.push_back(p);
  }
  ::closedir(d);
  return out;
}

std::string describe(const ProcInfo& p) {
  return std::to_string(p.pid) + " (" + p.comm + ")";
}

}  // namespace

std::vector<std::string> live_children_of(pid_t pid) {
  std::vector<std::string> out;
  for (const auto& p : all_processes()) {
    if (p.ppid == pid && p.state != 'Z' && p.state != 'X') out.push_back(describe(p));
  }
  return out;
}

std::vector<std::string> live_descendants_of(pid_t root) {
  auto procs = all_processes();
  std::vector<pid_t> frontier{root};
  std::vector<std::string> out;
  while (!frontier.empty()) {
    pid_t parent = frontier.back();
    frontier.pop_back();
    for (const auto& p : procs) {
      if (p.ppid != parent) continue;
      // A zombie is left out of the result but still searched for children. The root itself is not
      // listed.
      frontier.push_back(p.pid);
      if (p.state != 'Z' && p.state != 'X') out.push_back(describe(p));
    }
  }
  return out;
}

}  // namespace vrr::soak
