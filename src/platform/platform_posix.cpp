#ifndef _WIN32

#include "platform/platform.hpp"
#include "platform/posix_fd.hpp"

#include "util/files.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

// POSIX leaves the declaration of this array to the program.
extern char** environ;

namespace vrr::platform {

std::uint64_t raise_open_file_limit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return static_cast<std::uint64_t>(limit.rlim_cur);
}

namespace fs = std::filesystem;

long process_id() {
  return static_cast<long>(::getpid());
}

fs::path executable_from_link(std::string_view link_text) {
  constexpr std::string_view kDeletedMark = " (deleted)";
  if (link_text.size() > kDeletedMark.size() && link_text.ends_with(kDeletedMark)) {
    link_text.remove_suffix(kDeletedMark.size());
  }
  return fs::path(link_text);
}

std::optional<fs::path> executable_path() {
  static const std::optional<fs::path> path = []() -> std::optional<fs::path> {
    std::error_code ec;
    fs::path link = fs::read_symlink("/proc/self/exe", ec);
    if (ec || link.empty()) return std::nullopt;
    return executable_from_link(link.native());
  }();
  return path;
}

namespace {

// Makes `fd` the given standard stream; a failure leaves the stream unchanged.
void replace_stream(int target, int fd) {
  if (fd < 0) return;
  // The copy made by dup2 lacks the close-on-exec flag, so programs started later still inherit
  // the stream. If the file was opened directly on the target number, closing it would take the
  // stream away again.
  if (fd != target) {
    ::dup2(fd, target);
    ::close(fd);
  }
}

int open_log(const fs::path& path) {
  // Appending keeps the output of earlier runs; a newly created log is readable and writable by
  // its owner only.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  return fd;
}

}  // namespace

void detach_to_background(const fs::path& log_dir) {
  (void)create_private_dirs(log_dir);
  // Whoever started us (a shell, a script, a service manager's helper) gets control back at
  // once: the instance goes on in a child, in a session of its own.
  pid_t pid = ::fork();
  if (pid > 0) ::_exit(0);
  // In the child, or when fork failed: leave the caller's session where possible, and the
  // terminal's streams in any case.
  ::setsid();
  // A terminal hang-up must not end the background instance.
  ::signal(SIGHUP, SIG_IGN);
  replace_stream(STDIN_FILENO, ::open("/dev/null", O_RDONLY | O_CLOEXEC));
  replace_stream(STDOUT_FILENO, open_log(log_dir / "bridge.out.log"));
  replace_stream(STDERR_FILENO, open_log(log_dir / "bridge.err.log"));
  // A log file would otherwise get output in blocks; someone following it with `tail -f`
  // wants each line as it is written.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

std::optional<std::string> machine_id() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    // An empty first file falls through to the second path just as a missing one does.
    if (auto text = read_file(path); text && !text->empty()) return text;
  }
  return std::nullopt;
}

std::optional<std::string> host_name() {
  char name[HOST_NAME_MAX + 1] = {};
  // The buffer is zeroed and its last byte is withheld from the call, so the name is terminated
  // even when it was cut short.
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return std::nullopt;
  return std::string(name);
}

namespace {

bool make_pipe(Fd& read_end, Fd& write_end) {
  int fds[2];
  // Setting close-on-exec while creating the pipe leaves no moment in which another thread could
  // start a program that inherits these ends.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end.fd = fds[0];
  write_end.fd = fds[1];
  return true;
}

struct SpawnGuards {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnGuards() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnGuards() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

// Keeps SIGPIPE from ending the process while writing to a child that stopped reading;
// a pending one is discarded afterwards.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    // Blocks the signal for the calling thread only; a write to a closed pipe then fails with
    // EPIPE and leaves SIGPIPE pending.
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SigpipeBlock() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    timespec zero{0, 0};
    // The zero timeout makes this return at once when nothing is pending. It has to run before the
    // old mask is restored, since unblocking would deliver the pending signal.
    while (sigtimedwait(&set, nullptr, &zero) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }

 private:
  sigset_t old_;
};

}  // namespace

Result<ProgramOutput> run_program(const ProgramRequest& request) {
  Fd in_r, in_w, out_r, out_w, err_r, err_w;
  if (!make_pipe(in_r, in_w) || !make_pipe(out_r, out_w) || !make_pipe(err_r, err_w)) {
    return Error::from(std::error_code(errno, std::generic_category()))
        .context("could not start " + request.program);
  }

  SpawnGuards g;
  // These actions run in the child in the order they are added: the copies onto 0, 1 and 2 must
  // precede the close from 3 upwards, which would otherwise take the pipe ends away first.
  posix_spawn_file_actions_adddup2(&g.actions, in_r.fd, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&g.actions, out_w.fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&g.actions, err_w.fd, STDERR_FILENO);
  if (request.cwd) posix_spawn_file_actions_addchdir_np(&g.actions, request.cwd->c_str());
  // Sockets and files of this process (listening ports above all) must not live on in the
  // child: a child that outlives a restart would keep the port bound.
  posix_spawn_file_actions_addclosefrom_np(&g.actions, 3);
  // Blocked and ignored signals survive an exec. The child gets an empty mask and default handling
  // of both signals, even when this process ignores SIGHUP after going to the background.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGHUP);
  posix_spawnattr_setsigmask(&g.attr, &none);
  posix_spawnattr_setsigdefault(&g.attr, &defaults);
  // Zero makes the child's own pid its group id, which is what lets the timeout kill reach its
  // descendants through `-pid`.
  posix_spawnattr_setpgroup(&g.attr, 0);
  posix_spawnattr_setflags(&g.attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argv_store;
  argv_store.push_back(request.program);
  argv_store.insert(argv_store.end(), request.args.begin(), request.args.end());
  std::vector<char*> argv;
  // Pointers are taken only once the store is complete, because growing the vector could move the
  // strings.
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_store;
  std::vector<char*> envp;
  char** env = environ;
  // A list that is present but empty gives the child an empty environment, not this process's one.
  if (request.env) {
    env_store = *request.env;
    for (auto& e : env_store) envp.push_back(e.data());
    envp.push_back(nullptr);
    env = envp.data();
  }

  pid_t pid = 0;
  int rc =
      request.program.find('/') == std::string::npos
          ? ::posix_spawnp(&pid, request.program.c_str(), &g.actions, &g.attr, argv.data(), env)
          : ::posix_spawn(&pid, request.program.c_str(), &g.actions, &g.attr, argv.data(), env);
  if (rc != 0) {
    return Error::from(std::error_code(rc, std::generic_category()))
        .context("could not start " + request.program);
  }
  // While a write end stays open here, the reads below would not see the end of output and the
  // loop would run to the time limit.
  in_r.reset();
  out_w.reset();
  err_w.reset();

  SigpipeBlock sigpipe_block;
  ProgramOutput result;
  size_t written = 0;
  // Closing at once gives the child an immediate end of input. Otherwise writes are made
  // non-blocking, so a child that is slow to read cannot stall the draining of its output.
  if (request.stdin_data.empty()) {
    in_w.reset();
  } else {
    ::fcntl(in_w.fd, F_SETFL, ::fcntl(in_w.fd, F_GETFL) | O_NONBLOCK);
  }

  auto deadline = std::chrono::steady_clock::now() + request.timeout;
  // Waits for both outputs to close, not for the child to exit: a descendant that still holds a
  // pipe keeps the loop going until the deadline.
  while (out_r.fd >= 0 || err_r.fd >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Whole milliseconds are compared, so a remainder below one counts as expired. Output
    // collected so far is kept.
    if (left.count() <= 0) {
      result.timed_out = true;
      ::kill(-pid, SIGKILL);
      break;
    }
    pollfd fds[3];
    nfds_t n = 0;
    auto add = [&](int fd, short events) {
      if (fd >= 0) fds[n++] = pollfd{fd, events, 0};
    };
    add(out_r.fd, POLLIN);
    add(err_r.fd, POLLIN);
    add(in_w.fd, POLLOUT);
    int ready = ::poll(fds, n, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
    if (ready < 0 && errno != EINTR) break;
    for (nfds_t i = 0; i < n && ready > 0; ++i) {
      // Hang-ups and errors are reported even though they were not asked for; the read or write
      // below then meets the end or the error and closes the descriptor.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_w.fd) {
        ssize_t w = ::write(in_w.fd, request.stdin_data.data() + written,
                            request.stdin_data.size() - written);
        if (w > 0) written += static_cast<size_t>(w);
        // A partial write resumes from `written`: if 65536 of 100000 bytes were accepted, the next
        // round sends the other 34464. An error such as EPIPE only ends the input; output is still
        // collected.
        if ((w < 0 && errno != EAGAIN && errno != EINTR) || written == request.stdin_data.size()) {
          in_w.reset();
        }
        continue;
      }
      Fd& src = fds[i].fd == out_r.fd ? out_r : err_r;
      std::string& dst = fds[i].fd == out_r.fd ? result.out : result.err;
      char buf[8192];
      ssize_t r = ::read(src.fd, buf, sizeof buf);
      if (r > 0) {
        dst.append(buf, static_cast<size_t>(r));
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        src.reset();
      }
    }
  }
  in_w.reset();

  int status = 0;
  // Retried when a signal interrupts it, so the child is still reaped.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by the timeout's SIGKILL keeps exit code -1 and reports signal 9.
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.term_signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace vrr::platform

#endif  // _WIN32
