// Once the runner has reaped its child, the pid is the system's again: it may be handed to
// another run's child at any moment. Nothing left over from the finished run may signal or
// wait on it then.
//
// Pid reuse cannot be arranged on demand, so this program stands in for the system calls:
// while a test watches, a pid reaped by waitpid counts as reused (a later WNOHANG query says
// "still running"), and kill() of it is recorded instead of sent. Everything else passes
// through to the C library.

#include "providers/command_runner.hpp"
#include "util/runtime.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <mutex>
#include <set>
#include <vector>

namespace {

struct Watch {
  std::mutex m;
  bool on = false;
  std::set<pid_t> reaped;
  std::vector<std::pair<pid_t, int>> signals_to_reaped;  // (target as given, signal)
};

Watch& watch() {
  static Watch w;
  return w;
}

template <class F>
F next_symbol(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" pid_t waitpid(pid_t pid, int* status, int options) {
  static auto real = next_symbol<pid_t (*)(pid_t, int*, int)>("waitpid");
  auto& w = watch();
  if (pid > 0) {
    std::lock_guard lock(w.m);
    // A reaped pid that now belongs to someone else's child, still running.
    if (w.on && w.reaped.count(pid) != 0 && (options & WNOHANG) != 0) return 0;
  }
  pid_t r = real(pid, status, options);
  if (r > 0) {
    std::lock_guard lock(w.m);
    if (w.on) w.reaped.insert(r);
  }
  return r;
}

extern "C" int kill(pid_t pid, int sig) __THROW {
  static auto real = next_symbol<int (*)(pid_t, int)>("kill");
  auto& w = watch();
  {
    std::lock_guard lock(w.m);
    const pid_t target = pid < 0 ? -pid : pid;
    if (w.on && w.reaped.count(target) != 0) {
      w.signals_to_reaped.emplace_back(pid, sig);
      return 0;
    }
  }
  return real(pid, sig);
}

namespace vrr::providers {
namespace {

TEST(ChildReaping, AFinishedRunNeverSignalsItsReapedChildsPid) {
  Runtime rt{2};
  {
    std::lock_guard lock(watch().m);
    watch().reaped.clear();
    watch().signals_to_reaped.clear();
    watch().on = true;
  }
  for (const char* script : {"exit 0", "printf done; exit 4"}) {
    CommandSpec c;
    c.program = "sh";
    c.args = {"-c", script};
    auto r = rt.block_on([](CommandSpec c) -> Task<std::optional<Result<BoundedCommandOutput>>> {
      co_return co_await run_command_bounded(std::move(c), std::nullopt, std::chrono::seconds(20));
    }(std::move(c)));
    ASSERT_TRUE(r && r->ok()) << script;
  }
  std::lock_guard lock(watch().m);
  watch().on = false;
  EXPECT_GE(watch().reaped.size(), 2u);
  EXPECT_TRUE(watch().signals_to_reaped.empty())
      << "pid " << watch().signals_to_reaped.front().first << " got signal "
      << watch().signals_to_reaped.front().second;
}

}  // namespace
}  // namespace vrr::providers
