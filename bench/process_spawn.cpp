// Spawning and collecting `true` through the bounded command runner, against a plain
// posix_spawn + waitpid of the same program (its path looked up once, before timing), alternating
// in batches in the same run so that both see the same machine load. The runner's runs are timed
// inside the runtime (a coroutine running one batch), so that handing work to the runtime's threads
// is not counted. Prints the medians per run and their ratio.
//
//   build/bench/bench_process_spawn [batches=60] [runs_per_batch=10]

#include "figures.hpp"
#include "providers/command_runner.hpp"
#include "util/runtime.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using vrr::Task;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

Task<bool> runner_batch(int runs, std::vector<double>* samples) {
  for (int i = 0; i < runs; ++i) {
    vrr::providers::CommandSpec spec;
    spec.program = "true";
    const auto t0 = Clock::now();
    auto r = co_await vrr::providers::run_command_bounded(std::move(spec));
    samples->push_back(ms_since(t0));
    if (!r.ok() || !r->status.success()) co_return false;
  }
  co_return true;
}

// Where `true` is, as the runner finds it: the first PATH folder that has it.
std::string true_path() {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/bin:/bin";
  while (true) {
    const auto end = rest.find(':');
    const std::string candidate = std::string(rest.substr(0, end)) + "/true";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string_view::npos) return "/bin/true";
    rest.remove_prefix(end + 1);
  }
}

bool raw_batch(const std::string& program, int runs, std::vector<double>* samples) {
  char arg0[] = "true";
  char* argv[] = {arg0, nullptr};
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    samples->push_back(ms_since(t0));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int batches = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  const int per_batch = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  vrr::Runtime rt(2);
  const std::string program = true_path();
  std::vector<double> runner, raw, ignored;
  // Warm-up: the runtime's threads, the first child's bookkeeping, the page cache.
  if (!rt.block_on(runner_batch(5, &ignored)) || !raw_batch(program, 5, &ignored)) return 2;
  for (int b = 0; b < batches; ++b) {
    if (!rt.block_on(runner_batch(per_batch, &runner)) || !raw_batch(program, per_batch, &raw)) {
      std::fprintf(stderr, "a run failed\n");
      return 2;
    }
  }
  const double ours = vrr::bench::median(runner), base = vrr::bench::median(raw);
  std::printf("run_command_bounded(true): median %.3f ms over %zu runs\n", ours, runner.size());
  std::printf("posix_spawn+waitpid(%s): median %.3f ms\n", program.c_str(), base);
  std::printf("ratio: %.2fx\n", ours / base);
  vrr::bench::figure("runner_ms", ours);
  vrr::bench::figure("raw_spawn_ms", base);
  rt.shutdown();
  return 0;
}
