#ifndef _WIN32

#include "platform/platform.hpp"
#include "platform/posix_fd.hpp"
#include "platform/processes.hpp"

#include "util/env.hpp"
#include "util/strings.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <thread>

extern char** environ;

namespace vrr::platform {

namespace fs = std::filesystem;

namespace {

// The state letter of /proc/PID/stat ('Z' for a zombie), or nothing when it cannot be read.
std::optional<char> process_state(long pid) {
  // The command name stands in parentheses and may hold spaces and parentheses itself, so the
  // search runs from the right. In "42 (my) app) S 1" the last ')' is at index 11 and the letter
  // at 13.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return std::nullopt;
  std::string line;
  std::getline(stat, line);
  auto close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return std::nullopt;
  return line[close + 2];
}

// The arguments after the program name in /proc/PID/cmdline (NUL-separated).
std::vector<std::string> command_args(const fs::path& proc_dir) {
  std::ifstream in(proc_dir / "cmdline", std::ios::binary);
  std::vector<std::string> args;
  std::string arg;
  bool program = true;
  while (std::getline(in, arg, '\0')) {
    if (!program) args.push_back(arg);
    program = false;
  }
  return args;
}

}  // namespace

std::vector<ProcessInfo> find_user_processes(std::string_view file_name) {
  std::vector<ProcessInfo> found;
  std::error_code ec;
  const uid_t me = ::geteuid();
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    struct stat st {};
    if (::stat(it->path().c_str(), &st) != 0 || st.st_uid != me) continue;
    std::error_code link_ec;
    std::string link = fs::read_symlink(it->path() / "exe", link_ec).string();
    if (link_ec || link.empty()) continue;  // kernel threads, zombies, processes gone meanwhile
    fs::path exe_path = executable_from_link(link);
    if (exe_path.filename() != fs::path(file_name)) continue;
    found.push_back(ProcessInfo{std::stol(name), exe_path, command_args(it->path())});
  }
  return found;
}

bool process_running(long pid) {
  // To kill(), zero and negative numbers mean process groups, so they are turned away first.
  if (pid <= 0) return false;
  // Signal 0 delivers nothing and just tests for existence. Other errors, such as EPERM, still
  // mean that the process exists.
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  auto state = process_state(pid);
  return state && *state != 'Z' && *state != 'X';
}

int end_processes(const std::vector<long>& pids, std::chrono::milliseconds grace) {
  std::vector<long> asked;
  for (long pid : pids) {
    // The list may come straight from find_user_processes, which can include this process.
    if (pid <= 0 || pid == static_cast<long>(::getpid())) continue;
    // Signalling a zombie succeeds too, so the running check is what keeps ended processes out of
    // the count.
    if (process_running(pid) && ::kill(static_cast<pid_t>(pid), SIGTERM) == 0) asked.push_back(pid);
  }
  auto deadline = std::chrono::steady_clock::now() + grace;
  auto any_running = [&] {
    for (long pid : asked) {
      if (process_running(pid)) return true;
    }
    return false;
  };
  // Polls every 50 ms and stops early once all have ended. A zero grace skips the wait and goes
  // straight to the kill.
  while (any_running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (long pid : asked) {
    if (process_running(pid)) ::kill(static_cast<pid_t>(pid), SIGKILL);
  }
  return static_cast<int>(asked.size());
}

std::string sh_quote(std::string_view text) {
  // The quotes are added even around an empty text, which would otherwise vanish as a shell word.
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += "'";
  return out;
}

std::optional<fs::path> find_on_path(std::string_view program) {
  if (program.empty()) return std::nullopt;
  // A name with a slash is returned unchecked, so a missing file shows up later, when it is
  // executed.
  if (program.find('/') != std::string_view::npos) return fs::path(program);
  for (const std::string& dir :
       split(get_env("PATH").value_or("/usr/local/bin:/usr/bin:/bin"), ':')) {
    // An empty PATH entry stands for the current directory.
    fs::path candidate = fs::path(dir.empty() ? "." : dir) / program;
    // X_OK also holds for a directory that may be searched, hence the second test.
    if (::access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate)) return candidate;
  }
  return std::nullopt;
}

namespace {

int open_output(const std::optional<fs::path>& file) {
  int fd = -1;
  // Append mode puts each write at the current end, so two descriptors opened on the same file do
  // not overwrite each other.
  if (file) fd = ::open(file->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  return fd;
}

// Reads exactly `size` bytes unless the pipe ends first; returns how many arrived.
size_t read_full(int fd, void* data, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t r = ::read(fd, static_cast<char*>(data) + got, size - got);
    if (r < 0 && errno == EINTR) continue;
    // Zero means that every write end is closed; an error also ends the read with what has
    // arrived.
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

// Gives up silently on an error. It calls nothing but write(), so the forked children may use it.
void write_all(int fd, const void* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t w = ::write(fd, static_cast<const char*>(data) + done, size - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    done += static_cast<size_t>(w);
  }
}

}  // namespace

Result<long> launch_detached(const DetachedLaunch& launch) {
  auto program = find_on_path(launch.program);
  if (!program) {
    return Error(launch.program + ": not found on PATH", ErrorKind::NotFound)
        .context("could not start " + launch.program);
  }

  // Everything the children need is prepared here: between fork and exec only
  // async-signal-safe calls are allowed.
  std::string path_text = program->string();
  std::vector<std::string> argv_store;
  argv_store.push_back(launch.program);
  argv_store.insert(argv_store.end(), launch.args.begin(), launch.args.end());
  // These pointers lead into the strings of `argv_store`, which must not change or go away before
  // the exec.
  std::vector<char*> argv;
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string cwd = launch.cwd ? launch.cwd->string() : std::string();

  Fd in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  Fd out(open_output(launch.stdout_file));
  Fd err(open_output(launch.stderr_file));
  int report[2];
  // Close-on-exec is what signals success: a working exec closes the program's copy of the write
  // end without a word.
  if (::pipe2(report, O_CLOEXEC) != 0) {
    return Error::from(std::error_code(errno, std::generic_category()))
        .context("could not start " + launch.program);
  }
  Fd report_r(report[0]);
  Fd report_w(report[1]);

  // Two forks: the middle process starts a new session, starts the program and ends at once,
  // so the program is adopted by the system and never waits as a zombie of this process.
  pid_t middle = ::fork();
  if (middle < 0) {
    return Error::from(std::error_code(errno, std::generic_category()))
        .context("could not start " + launch.program);
  }
  if (middle == 0) {
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild == 0) {
      // An exec keeps the signal mask and ignored signals, so both are put back for the program.
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::signal(SIGPIPE, SIG_DFL);
      ::dup2(in.fd, STDIN_FILENO);
      ::dup2(out.fd, STDOUT_FILENO);
      ::dup2(err.fd, STDERR_FILENO);
      // Only the report pipe stays open (it closes itself on exec): sockets of this process,
      // listening ports above all, must not live on in the program.
      if (report_w.fd > 3) ::close_range(3, static_cast<unsigned>(report_w.fd) - 1, 0);
      ::close_range(static_cast<unsigned>(report_w.fd) + 1, ~0U, 0);
      // The output files were opened before this, so their relative paths do not depend on `cwd`;
      // a relative program path does.
      if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) {
        int e = errno;
        write_all(report_w.fd, &e, sizeof e);
        ::_exit(127);
      }
      ::execve(path_text.c_str(), argv.data(), environ);
      // Saved at once, because write_all may change errno.
      int e = errno;
      write_all(report_w.fd, &e, sizeof e);
      ::_exit(127);
    }
    // Sent as a long, the size the caller reads. An exit status could not hold a process id, and a
    // failed fork travels as -1.
    long sent = grandchild;
    write_all(report_w.fd, &sent, sizeof sent);
    ::_exit(grandchild < 0 ? 1 : 0);
  }

  // Without this the caller would hold a write end itself and its last read would never see the
  // pipe end.
  report_w.reset();
  int status = 0;
  // Collects the middle process so that it does not stay a zombie; its status is not used.
  while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  long pid = -1;
  if (read_full(report_r.fd, &pid, sizeof pid) != sizeof pid || pid <= 0) {
    return Error("the launcher process failed", ErrorKind::Io)
        .context("could not start " + launch.program);
  }
  int exec_errno = 0;
  // Blocks until the exec has happened: a successful one closes the last write end and the read
  // returns 0 bytes.
  if (read_full(report_r.fd, &exec_errno, sizeof exec_errno) == sizeof exec_errno) {
    return Error::from(std::error_code(exec_errno, std::generic_category()))
        .context("could not start " + launch.program);
  }
  return pid;
}

}  // namespace vrr::platform

#endif  // _WIN32
