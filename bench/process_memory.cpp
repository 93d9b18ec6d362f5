// Peak memory of the runner while a child writes 10 MB to standard output (and 10 MB to
// standard error): the bounded runner keeps 512 KiB per stream and drains the rest, so the
// runner's peak resident size should stay within a few MB of its idle size.
//
//   build/bench/bench_process_memory [max_growth_kib]
//
// Prints idle and peak sizes; exits with status 1 when the peak grows by more than the limit
// (default 4096 KiB).

#include "providers/command_runner.hpp"
#include "util/runtime.hpp"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using vrr::Runtime;
using vrr::Task;
using vrr::providers::BoundedCommandOutput;
using vrr::providers::CommandSpec;
using vrr::providers::run_command_bounded;

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // KiB on Linux
}

Task<std::size_t> run_script(std::string script) {
  CommandSpec spec;
  spec.program = "sh";
  spec.args = {"-c", std::move(script)};
  auto r = co_await run_command_bounded(std::move(spec));
  if (!r) {
    std::fprintf(stderr, "run failed: %s\n", r.error().full_text().c_str());
    std::exit(2);
  }
  co_return r->stdout_bytes.size() + r->stderr_bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
  const long limit_kib = argc > 1 ? std::atol(argv[1]) : 4096;
  Runtime rt(2);
  // Warm up: threads, the blocking pool and the first child's bookkeeping.
  for (int i = 0; i < 3; ++i) rt.block_on(run_script("echo warm-up; echo warm-up >&2"));
  const long idle = peak_rss_kib();

  const std::size_t kept =
      rt.block_on(run_script("head -c 10000000 /dev/zero >&2 & head -c 10000000 /dev/zero; wait"));
  const long peak = peak_rss_kib();

  std::printf("idle peak RSS:        %ld KiB\n", idle);
  std::printf("peak RSS after 2x10MB: %ld KiB (growth %ld KiB, limit %ld KiB)\n", peak, peak - idle,
              limit_kib);
  std::printf("bytes kept from the child: %zu\n", kept);
  return peak - idle > limit_kib ? 1 : 0;
}
