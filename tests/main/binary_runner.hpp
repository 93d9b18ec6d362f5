#pragma once
// Runs the program's executable the way a user would and captures what it prints: for tests
// of whole commands. Each run gets its own home folder unless one is given.

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vrr::testing {

struct BinaryRun {
  std::vector<std::string> args;
  // Variables set for the child on top of this process's environment.
  std::map<std::string, std::string> env;
  // Variables removed from the child's environment.
  std::vector<std::string> unset;
  // The child's HOME and USERPROFILE; a fresh temporary folder (kept for inspection in
  // BinaryResult::home) when not given. The AI tools' folder variables (CLAUDE_CONFIG_DIR,
  // CODEX_HOME, ANTIGRAVITY_APP_DATA_DIR) reach the child only when set in `env`.
  std::optional<std::filesystem::path> home;
  std::optional<std::filesystem::path> cwd;
  std::string stdin_data;
  std::chrono::milliseconds timeout{30000};
  // The executable; the program under test when not given.
  std::optional<std::filesystem::path> binary;
};

struct BinaryResult {
  int exit_code = -1;  // -1 when the child ended through a signal or was killed
  bool timed_out = false;
  std::string out;
  std::string err;
  std::filesystem::path home;
};

// Starts the binary and waits for it (killing it at the time limit). Fails the calling test
// when the binary cannot be started.
BinaryResult run_binary(const BinaryRun& run);
// The program with these arguments and nothing else set.
BinaryResult run_binary(std::vector<std::string> args);

// Runs the binary on a thread of its own while the test talks to it (a long-running command
// ends at the run's time limit). The thread is joined by wait() or at the end of the scope.
class BackgroundRun {
 public:
  explicit BackgroundRun(BinaryRun run);
  ~BackgroundRun();
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  // Waits for the run to end and returns what it printed.
  const BinaryResult& wait();

 private:
  BinaryResult result_;
  std::thread thread_;
};

// Removes the temporary home folders made by run_binary when the test program ends.
void keep_temp_homes(bool keep);

}  // namespace vrr::testing
