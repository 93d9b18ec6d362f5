#include "providers/command_runner.hpp"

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
#include <boost/process/v2/stdio.hpp>
#include <boost/system/system_error.hpp>

#include <fmt/format.h>

#include <array>
#include <filesystem>
#include <mutex>
#include <system_error>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#ifdef __linux__
#include <sys/prctl.h>
#endif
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

// Runs in the child between fork and exec: its own process group (so the whole tree can be
// killed at once), death with the runner, default signal state, and the working folder.
struct ChildSetup {
  const std::optional<std::string>* working_dir;
  pid_t parent;

  error_code on_exec_setup(bp::posix::default_launcher&, const bp::filesystem::path&,
                           const char* const*&) {
    ::setpgid(0, 0);
#ifdef __linux__
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
#endif
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (*working_dir && ::chdir((*working_dir)->c_str()) == -1) {
      return error_code(errno, boost::system::system_category());
    }
    return {};
  }
};

// The child's environment: the runner's own, with the spec's changes applied in order.
class EnvBlock {
 public:
  explicit EnvBlock(const CommandSpec& spec) {
    for (char** e = environ; e && *e; ++e) entries_.emplace_back(*e);
    for (const auto& [name, value] : spec.env) {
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
// in the PATH folders (the child's PATH when the spec sets one).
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

ExitStatus decode_status(int native) {
  if (WIFSIGNALED(native)) return ExitStatus::from_signal(WTERMSIG(native));
  if (WIFEXITED(native)) return ExitStatus::from_code(WEXITSTATUS(native));
  return ExitStatus::from_code(native);
}

// Kills the child's whole process group unless disarmed: on time-out, and when the run is
// abandoned (the coroutine is cancelled or its frame destroyed).
class GroupKiller {
 public:
  explicit GroupKiller(pid_t pgid) : pgid_(pgid) {}
  GroupKiller(const GroupKiller&) = delete;
  GroupKiller& operator=(const GroupKiller&) = delete;
  ~GroupKiller() { kill_now(); }
  void kill_now() const {
    if (pgid_ > 0) ::kill(-pgid_, SIGKILL);
  }
  void disarm() { pgid_ = -1; }

 private:
  pid_t pgid_;
};

#endif  // !_WIN32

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
// the rest so that the child never blocks on a full pipe.
Task<void> read_stream_bounded(asio::readable_pipe& pipe, Result<std::string>& out) {
  BoundedBuffer buffer;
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
  out = buffer.take();
}

Task<void> wait_exit(bp::process& proc, Result<ExitStatus>& out) {
  auto [ec, code] = co_await proc.async_wait(asio::as_tuple(asio::use_awaitable));
  if (ec == asio::error::operation_aborted) rethrow_cancelled(ec);
  if (ec) {
    out = io_error(ec);
    co_return;
  }
  out = decode_status(proc.native_exit_code());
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
  error_code ec;
  std::optional<bp::process> proc;
  {
    // The stdio bindings hold the child's pipe ends; they close when this scope ends so that
    // the readers see end-of-stream once the child (and its children) exit.
    bp::posix::default_launcher launcher;
    launcher.env = env.get();
    ChildSetup setup{&command.working_dir, ::getpid()};
    if (input) {
      proc.emplace(launcher(ex, ec, program, command.args,
                            bp::process_stdio{in_pipe, out_pipe, err_pipe}, setup));
    } else {
      proc.emplace(launcher(ex, ec, program, command.args,
                            bp::process_stdio{nullptr, out_pipe, err_pipe}, setup));
    }
  }
  if (ec) co_return io_error(ec);
  GroupKiller killer(proc->id());

  Result<std::string> out = std::string();
  Result<std::string> err = std::string();
  Result<ExitStatus> status = ExitStatus::from_code(0);
  auto collect = [&]() -> Task<void> {
    return write_input(in_pipe, input) && read_stream_bounded(out_pipe, out) &&
           read_stream_bounded(err_pipe, err) && wait_exit(*proc, status);
  };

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
  // The child has been reaped; what it left running on purpose is not ours to kill.
  killer.disarm();

  if (!status) co_return std::move(status).error();
  if (!out) co_return std::move(out).error();
  if (!err) co_return std::move(err).error();
  co_return BoundedCommandOutput{std::move(*out), std::move(*err), *status};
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
