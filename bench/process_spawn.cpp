// Spawning and collecting `true` through the bounded command runner, against a plain
// posix_spawnp + waitpid of the same program, alternating in batches in the same run so that
// both see the same machine load. The runner's runs are timed inside the runtime (a coroutine
// running one batch), so that handing work to the runtime's threads is not counted. Prints
// the medians per run and their ratio.
//
//   build/bench/bench_process_spawn [batches=60] [runs_per_batch=10]

#include "figures.hpp"
#include "providers/command_runner.hpp"
#include "util/runtime.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

bool raw_batch(int runs, std::vector<double>* samples) {
  char arg0[] = "true";
  char* argv[] = {arg0, nullptr};
  for (int i = 0; i < runs; ++i) {
    const auto t0 = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "true", nullptr, nullptr, argv, environ) != 0) return false;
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
  std::vector<double> runner, raw, ignored;
  // Warm-up: the runtime's threads, the first child's bookkeeping, the page cache.
  if (!rt.block_on(runner_batch(5, &ignored)) || !raw_batch(5, &ignored)) return 2;
  for (int b = 0; b < batches; ++b) {
    if (!rt.block_on(runner_batch(per_batch, &runner)) || !raw_batch(per_batch, &raw)) {
      std::fprintf(stderr, "a run failed\n");
      return 2;
    }
  }
  const double ours = vrr::bench::median(runner), base = vrr::bench::median(raw);
  std::printf("run_command_bounded(true): median %.3f ms over %zu runs\n", ours, runner.size());
  std::printf("posix_spawnp+waitpid(true): median %.3f ms\n", base);
  std::printf("ratio: %.2fx\n", ours / base);
  vrr::bench::figure("runner_ms", ours);
  vrr::bench::figure("raw_spawn_ms", base);
  rt.shutdown();
  return 0;
}
