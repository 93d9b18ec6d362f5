// Peak memory of the runner while a child writes 10 MB to its standard output: the bounded
// runner keeps 512 KiB of each stream and drains the rest, so the peak resident size should
// grow by far less than what the child wrote. The peak is the kernel's high-water mark
// (VmHWM), reset after the warm-up.
//
//   build/bench/bench_process_memory [max_growth_kib=4096]
//
// Prints idle and peak sizes; exits with status 1 when the peak grows by more than the limit.

#include "figures.hpp"
#include "providers/command_runner.hpp"
#include "util/runtime.hpp"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using vrr::Runtime;
using vrr::Task;
using vrr::providers::CommandSpec;
using vrr::providers::run_command_bounded;

constexpr long kWritten = 10'000'000;

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long status_kib(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  }
  return -1;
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
  const long idle = status_kib("VmRSS");
  // Writing 5 resets the high-water mark to the current size.
  std::ofstream("/proc/self/clear_refs") << "5";

  const std::size_t kept =
      rt.block_on(run_script("head -c " + std::to_string(kWritten) + " /dev/zero"));
  const long peak = status_kib("VmHWM");

  std::printf("idle RSS:                  %ld KiB\n", idle);
  std::printf("peak RSS while reading 10 MB: %ld KiB (growth %ld KiB, limit %ld KiB)\n", peak,
              peak - idle, limit_kib);
  std::printf("bytes kept from the child: %zu\n", kept);
  vrr::bench::figure("idle_rss_kib", static_cast<double>(idle));
  vrr::bench::figure("peak_rss_kib", static_cast<double>(peak));
  vrr::bench::figure("written_kib", kWritten / 1024.0);
  rt.shutdown();
  return peak - idle > limit_kib ? 1 : 0;
}
