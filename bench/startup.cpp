// Start-up cost: wall time of `<program> --version` against `/bin/true`, each started with
// posix_spawn and reaped with waitpid, alternating in the same run so that both see the same
// machine load. Output goes to /dev/null. Prints the medians and their ratio.
//
//   build/bench/bench_startup build/vontari-ro-rirado [runs=300]

#include "figures.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds from spawn to reaped, or a negative value when it did not run cleanly.
double run_once(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto t0 = Clock::now();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [runs]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 300;
  const std::vector<std::string> ours = {argv[1], "--version"};
  const std::vector<std::string> base = {"/bin/true"};
  for (int i = 0; i < 10; ++i) {  // page cache, dynamic loader cache
    run_once(ours);
    run_once(base);
  }
  std::vector<double> ours_ms, base_ms;
  for (int i = 0; i < runs; ++i) {
    const double a = run_once(ours);
    const double b = run_once(base);
    if (a < 0 || b < 0) {
      std::fprintf(stderr, "a run failed\n");
      return 2;
    }
    ours_ms.push_back(a);
    base_ms.push_back(b);
  }
  const double a = vrr::bench::median(ours_ms), b = vrr::bench::median(base_ms);
  std::printf("%s --version: median %.3f ms over %d runs\n", argv[1], a, runs);
  std::printf("/bin/true:    median %.3f ms\n", b);
  std::printf("ratio: %.2fx\n", a / b);
  vrr::bench::figure("version_ms", a);
  vrr::bench::figure("true_ms", b);
  return 0;
}
