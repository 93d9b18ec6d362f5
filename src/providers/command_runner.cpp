#include "providers/command_runner.hpp"

#include "lib_src/fmt.hpp"
#include "providers/process_groups.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/readable_pipe.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/writable_pipe.hpp>
#include <boost/asio/write.hpp>
#include <boost/process/v2/process.hpp>
#include <boost/system/system_error.hpp>

#include <array>
#include <filesystem>
#include <mutex>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
extern "C" char** environ;
#endif

namespace asio = boost::asio;
namespace bp = boost::process::v2;

namespace vrr::providers {

std::optional<std::string> CommandSpec::env_value(std::string_view name) const {
  std::optional<std::string> value;
  for (const auto& [k, v] : env) {
    if (k == name) value = v;
  }
  return value;
}

bool CommandSpec::changes_env(std::string_view name) const {
  for (const auto& [k, v] : env) {
    if (k == name) return true;
  }
  return false;
}

namespace {

#ifndef _WIN32
const char* signal_name(int sig) {
  switch (sig) {
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    case SIGQUIT:
      return "SIGQUIT";
    case SIGILL:
      return "SIGILL";
    case SIGTRAP:
      return "SIGTRAP";
    case SIGABRT:
      return "SIGABRT";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGKILL:
      return "SIGKILL";
    case SIGUSR1:
      return "SIGUSR1";
    case SIGSEGV:
      return "SIGSEGV";
    case SIGUSR2:
      return "SIGUSR2";
    case SIGPIPE:
      return "SIGPIPE";
    case SIGALRM:
      return "SIGALRM";
    case SIGTERM:
      return "SIGTERM";
    default:
      return nullptr;
  }
}
#endif

}  // namespace

std::string ExitStatus::to_string() const {
#ifdef _WIN32
  return fmt::format("exit code: {}", value_);
#else
  if (!signaled_) return fmt::format("exit status: {}", value_);
  if (const char* name = signal_name(value_)) return fmt::format("signal: {} ({})", value_, name);
  return fmt::format("signal: {}", value_);
#endif
}

void BoundedBuffer::append(std::string_view chunk) {
  if (truncated_) return;
  const std::size_t room = cap_ > data_.size() ? cap_ - data_.size() : 0;
  if (chunk.size() <= room) {
    data_.append(chunk);
    return;
  }
  data_.append(chunk.substr(0, room));
  data_.append(kTruncationMarker);
  truncated_ = true;
}

namespace {

using boost::system::error_code;

Error io_error(const error_code& ec) {
  return Error::from(std::error_code(ec), ErrorKind::Io);
}

[[noreturn]] void rethrow_cancelled(const error_code& ec) {
  throw boost::system::system_error(ec);
}

#ifndef _WIN32

// Writing to a pipe whose reader has gone must give EPIPE, not end the runner. Children get
// the default disposition back before exec.
void ignore_sigpipe_once() {
  static std::once_flag once;
  std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

// The child's environment: the runner's own, with the command's changes applied in order.
class EnvBlock {
 public:
  explicit EnvBlock(const CommandSpec& spec) {
    for (char** e = environ; e && *e; ++e) entries_.emplace_back(*e);
    // Named members rather than a structured binding: clang before 16 cannot capture one.
    for (const auto& change : spec.env) {
      const std::string& name = change.first;
      const std::optional<std::string>& value = change.second;
      std::erase_if(entries_, [&](const std::string& entry) {
        return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
               entry[name.size()] == '=';
      });
      if (value) entries_.push_back(name + "=" + *value);
    }
    for (const auto& entry : entries_) pointers_.push_back(entry.c_str());
    pointers_.push_back(nullptr);
  }
  const char* const* get() const { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<const char*> pointers_;
};

// execvp's rule: a name with a slash is a path; otherwise the first executable regular file
// in the PATH folders (the child's PATH when the command sets one).
Result<std::filesystem::path> find_program(const CommandSpec& spec) {
  namespace fs = std::filesystem;
  if (spec.program.empty()) {
    return io_error(error_code(ENOENT, boost::system::system_category()));
  }
  if (spec.program.find('/') != std::string::npos) {
    std::error_code ec;
    auto abs = fs::absolute(spec.program, ec);
    return ec ? fs::path(spec.program) : abs;
  }
  std::string path_var;
  if (spec.changes_env("PATH")) {
    path_var = spec.env_value("PATH").value_or("");
  } else if (const char* p = ::getenv("PATH")) {
    path_var = p;
  } else {
    path_var = "/usr/local/bin:/usr/bin:/bin";
  }
  bool denied = false;
  std::size_t start = 0;
  while (start <= path_var.size()) {
    std::size_t end = path_var.find(':', start);
    if (end == std::string::npos) end = path_var.size();
    std::string dir = path_var.substr(start, end - start);
    if (dir.empty()) dir = ".";
    fs::path candidate = fs::path(dir) / spec.program;
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) {
      if (::access(candidate.c_str(), X_OK) == 0) {
        auto abs = fs::absolute(candidate, ec);
        return ec ? candidate : abs;
      }
      denied = true;
    }
    start = end + 1;
  }
  return io_error(error_code(denied ? EACCES : ENOENT, boost::system::system_category()));
}

Error errno_error(int err) {
  return io_error(error_code(err, boost::system::system_category()));
}

// An owned descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    reset(std::exchange(o.fd_, -1));
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// A close-on-exec pipe whose ends are never 0, 1 or 2 (a runner started with closed standard
// streams would otherwise get them back from pipe()).
Result<std::pair<Fd, Fd>> make_pipe() {
  int p[2];
  if (::pipe2(p, O_CLOEXEC) != 0) return errno_error(errno);
  Fd ends[2] = {Fd(p[0]), Fd(p[1])};
  for (auto& end : ends) {
    if (end.get() > 2) continue;
    int moved = ::fcntl(end.get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return errno_error(errno);
    end.reset(moved);
  }
  return std::pair<Fd, Fd>(std::move(ends[0]), std::move(ends[1]));
}

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// Starts the child with posix_spawn: its own process group (so the whole tree can be killed at
// once), default SIGPIPE and an empty signal mask, the working folder, and no descriptors but
// the three standard streams. posix_spawn avoids a fork of the multi-threaded runner and
// reports exec and chdir failures as its result.
Result<pid_t> spawn_child(const std::filesystem::path& program, const CommandSpec& command,
                          const EnvBlock& env, bool with_input, asio::writable_pipe& in_pipe,
                          asio::readable_pipe& out_pipe, asio::readable_pipe& err_pipe) {
  VRR_TRY(auto out, make_pipe());
  VRR_TRY(auto err, make_pipe());
  std::pair<Fd, Fd> in;
  if (with_input) {
    VRR_TRY(auto p, make_pipe());
    in = std::move(p);
  }

  SpawnSetup setup;
  auto& fa = setup.actions;
  int rc = with_input
               ? posix_spawn_file_actions_adddup2(&fa, in.first.get(), STDIN_FILENO)
               : posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&fa, out.second.get(), STDOUT_FILENO);
  if (rc == 0) rc = posix_spawn_file_actions_adddup2(&fa, err.second.get(), STDERR_FILENO);
  if (rc == 0 && command.working_dir) {
    rc = posix_spawn_file_actions_addchdir_np(&fa, command.working_dir->c_str());
  }
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&fa, 3);
  if (rc != 0) return errno_error(rc);

  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setflags(&setup.attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setpgroup(&setup.attr, 0);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setsigmask(&setup.attr, &none);

  std::vector<char*> argv;
  argv.reserve(command.args.size() + 2);
  argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const auto& a : command.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  rc = ::posix_spawn(&pid, program.c_str(), &fa, &setup.attr, argv.data(),
                     const_cast<char* const*>(env.get()));
  if (rc != 0) return errno_error(rc);

  // The child holds its ends now; ours are handed to Asio, the child's are closed here so that
  // the readers see end-of-stream when the child's tree exits.
  error_code ec;
  out_pipe.assign(out.first.release(), ec);
  if (!ec) err_pipe.assign(err.first.release(), ec);
  if (!ec && with_input) in_pipe.assign(in.second.release(), ec);
  if (ec) {
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return io_error(ec);
  }
  return pid;
}

ExitStatus decode_status(int native) {
  if (WIFSIGNALED(native)) return ExitStatus::from_signal(WTERMSIG(native));
  if (WIFEXITED(native)) return ExitStatus::from_code(WEXITSTATUS(native));
  return ExitStatus::from_code(native);
}

// Kills the child's whole process group unless disarmed: on time-out, and when the run is
// abandoned (the coroutine is cancelled or its frame destroyed). While armed the group is in
// the process-wide registry, so a stopping runner can end it too.
class GroupKiller {
 public:
  explicit GroupKiller(pid_t pgid) : pgid_(pgid) { register_process_group(pgid_); }
  GroupKiller(const GroupKiller&) = delete;
  GroupKiller& operator=(const GroupKiller&) = delete;
  ~GroupKiller() {
    kill_now();
    disarm();
  }
  void kill_now() const {
    if (pgid_ > 0) ::kill(-pgid_, SIGKILL);
  }
  void disarm() {
    unregister_process_group(pgid_);
    pgid_ = -1;
  }

 private:
  pid_t pgid_;
};

#endif  // !_WIN32

// After the child exits, how long its pipes may stay open (a grandchild holding them).
constexpr std::chrono::milliseconds kPipeGrace{2000};

Task<void> write_input(asio::writable_pipe& pipe, const std::optional<std::string>& input) {
  if (!input || !pipe.is_open()) co_return;
  if (!input->empty()) {
    // A child that exits without reading its input is not an error: write errors are dropped.
    auto [ec, n] =
        co_await asio::async_write(pipe, asio::buffer(*input), asio::as_tuple(asio::use_awaitable));
    if (ec == asio::error::operation_aborted) rethrow_cancelled(ec);
  }
  error_code ignored;
  pipe.close(ignored);
}

// Reads a stream to its end, keeping at most kOutputCap bytes (plus the marker) and draining
// the rest so that the child never blocks on a full pipe. What was read stays in `buffer` when
// the reading is cut short.
Task<void> read_stream_bounded(asio::readable_pipe& pipe, BoundedBuffer& buffer, Status& out) {
  std::array<char, 8192> chunk;
  for (;;) {
    auto [ec, n] =
        co_await pipe.async_read_some(asio::buffer(chunk), asio::as_tuple(asio::use_awaitable));
    if (n > 0) buffer.append(std::string_view(chunk.data(), n));
    if (!ec) continue;
    if (ec == asio::error::eof) break;
    if (ec == asio::error::operation_aborted) rethrow_cancelled(ec);
    out = io_error(ec);
    co_return;
  }
}

Task<void> wait_exit(bp::process& proc, Result<ExitStatus>& out) {
  auto [ec, code] = co_await proc.async_wait(asio::as_tuple(asio::use_awaitable));
  if (ec == asio::error::operation_aborted) rethrow_cancelled(ec);
  if (ec) {
    out = io_error(ec);
    co_return;
  }
  out = decode_status(proc.native_exit_code());
  // Reaped: the pid is free for the system to reuse, perhaps for another run's child. The
  // object would otherwise signal and wait on it when destroyed.
  (void)proc.detach();
}

// The whole run on one strand: the concurrent activities below share nothing, but the
// cancellation that ties them together must not race with their own completions.
Task<Result<BoundedCommandOutput>> run_on_strand(
    CommandSpec command, std::optional<std::string> input,
    std::optional<std::chrono::steady_clock::duration> timeout) {
  using namespace asio::experimental::awaitable_operators;
  ignore_sigpipe_once();
  auto ex = co_await asio::this_coro::executor;
  VRR_CO_TRY(auto program, find_program(command));

  const EnvBlock env(command);
  asio::readable_pipe out_pipe(ex);
  asio::readable_pipe err_pipe(ex);
  asio::writable_pipe in_pipe(ex);
  VRR_CO_TRY(const pid_t pid,
             spawn_child(program, command, env, input.has_value(), in_pipe, out_pipe, err_pipe));
  // Boost.Process watches the child from here on (pidfd wait; reaped on destruction).
  std::optional<bp::process> proc;
  proc.emplace(ex, pid);
  GroupKiller killer(proc->id());

  BoundedBuffer out;
  BoundedBuffer err;
  Status out_read;
  Status err_read;
  Result<ExitStatus> status = ExitStatus::from_code(0);
  // Set once the child has exited: from then on its pipes get a short grace period, since a
  // background grandchild may hold them open for as long as it lives.
  auto exited = std::make_shared<CancelSignal>();
  bool pipes_cut = false;
  auto drain = [&]() -> Task<void> {
    return write_input(in_pipe, input) && read_stream_bounded(out_pipe, out, out_read) &&
           read_stream_bounded(err_pipe, err, err_read);
  };
  auto grace_after_exit = [&]() -> Task<void> {
    co_await exited->wait();
    asio::steady_timer grace(ex, kPipeGrace);
    co_await grace.async_wait(asio::use_awaitable);
  };
  auto drain_or_cut = [&]() -> Task<void> {
    auto first = co_await (drain() || grace_after_exit());
    pipes_cut = first.index() == 1;
  };
  auto wait_and_tell = [&]() -> Task<void> {
    co_await wait_exit(*proc, status);
    exited->cancel();
  };
  auto collect = [&]() -> Task<void> { return drain_or_cut() && wait_and_tell(); };

  if (timeout) {
    asio::steady_timer timer(ex, *timeout);
    auto winner = co_await (collect() || timer.async_wait(asio::use_awaitable));
    if (winner.index() == 1) {
      killer.kill_now();
      Result<ExitStatus> ignored = ExitStatus::from_code(0);
      co_await wait_exit(*proc, ignored);
      killer.disarm();
      const auto secs = std::chrono::duration_cast<std::chrono::seconds>(*timeout).count();
      co_return Error(fmt::format("Subprocess timed out after {}s", secs), ErrorKind::TimedOut);
    }
  } else {
    co_await collect();
  }
  // The child has been reaped. Whatever it left running that still holds its output is ended
  // with its group; what it left running on purpose, detached from the pipes, is not ours.
  if (pipes_cut) killer.kill_now();
  killer.disarm();

  if (!status) co_return std::move(status).error();
  if (!out_read) co_return std::move(out_read).error();
  if (!err_read) co_return std::move(err_read).error();
  co_return BoundedCommandOutput{out.take(), err.take(), *status};
}

}  // namespace

Task<Result<BoundedCommandOutput>> run_command_bounded(
    CommandSpec command, std::optional<std::string> input,
    std::optional<std::chrono::steady_clock::duration> timeout) {
  auto ex = co_await asio::this_coro::executor;
  // co_spawn needs a default-constructible result; the optional is always filled.
  auto wrapped = [](CommandSpec c, std::optional<std::string> in,
                    std::optional<std::chrono::steady_clock::duration> t)
      -> Task<std::optional<Result<BoundedCommandOutput>>> {
    co_return co_await run_on_strand(std::move(c), std::move(in), t);
  };
  auto result = co_await asio::co_spawn(asio::make_strand(ex),
                                        wrapped(std::move(command), std::move(input), timeout),
                                        asio::use_awaitable);
  co_return std::move(*result);
}

}  // namespace vrr::providers
