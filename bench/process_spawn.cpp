// Spawning and collecting a trivial child through run_command_bounded, against a plain
// posix_spawn + waitpid of the same program in the same run. Prints the ratio at the end
// (goal: within 1.5x).
//
//   build/bench/bench_process_spawn [--benchmark_min_time=2]

#include "providers/command_runner.hpp"
#include "util/runtime.hpp"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <string>

extern "C" char** environ;

namespace {

using vrr::Runtime;
using vrr::Task;
using vrr::providers::CommandSpec;
using vrr::providers::run_command_bounded;

Runtime& runtime() {
  static Runtime rt(2);
  return rt;
}

Task<bool> run_true() {
  CommandSpec spec;
  spec.program = "true";
  auto r = co_await run_command_bounded(std::move(spec));
  co_return r.ok() && r->status.success();
}

void BM_RunCommandBounded(benchmark::State& state) {
  for (auto _ : state) {
    if (!runtime().block_on(run_true())) state.SkipWithError("child failed");
  }
}
BENCHMARK(BM_RunCommandBounded)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_PosixSpawnBaseline(benchmark::State& state) {
  char arg0[] = "true";
  char* argv[] = {arg0, nullptr};
  for (auto _ : state) {
    pid_t pid = 0;
    if (posix_spawnp(&pid, "true", nullptr, nullptr, argv, environ) != 0) {
      state.SkipWithError("posix_spawnp failed");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
  }
}
BENCHMARK(BM_PosixSpawnBaseline)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Remembers each benchmark's mean time per iteration so that the ratio can be printed.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        times[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ours = reporter.times.find("BM_RunCommandBounded");
  auto base = reporter.times.find("BM_PosixSpawnBaseline");
  if (ours != reporter.times.end() && base != reporter.times.end() && base->second > 0) {
    const double ratio = ours->second / base->second;
    std::printf("\nrun_command_bounded / posix_spawn+waitpid: %.2fx (goal: within 1.50x)\n", ratio);
  }
  benchmark::Shutdown();
  return 0;
}
