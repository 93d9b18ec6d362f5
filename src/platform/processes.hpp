#pragma once
// Other instances of the runner: finding them, ending them, and starting one that outlives the
// process that starts it. POSIX implementation in processes_posix.cpp.

#include "util/error.hpp"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrr::platform {

struct ProcessInfo {
  long pid = 0;
  std::filesystem::path executable;  // without the " (deleted)" mark of a replaced file
  std::vector<std::string> args;     // its command line after the program name
};

// Running processes of this user whose executable's file name is `file_name` (a file replaced
// by an update still counts under its old name). This process is included when it matches.
std::vector<ProcessInfo> find_user_processes(std::string_view file_name);

// Whether the process exists and has not ended (a zombie counts as ended).
bool process_running(long pid);

// Asks each process to end (SIGTERM), waits up to `grace` for all of them, then kills the ones
// still running (SIGKILL). Returns how many of them were running when asked.
int end_processes(const std::vector<long>& pids, std::chrono::milliseconds grace);

// A program started in a session of its own, no longer a child of this process (it is handed to
// the system right away), with its input from the null device and its output appended to the
// given files (the null device when none is given or a file cannot be opened).
struct DetachedLaunch {
  std::string program;  // looked up on PATH when it has no slash
  std::vector<std::string> args;
  std::optional<std::filesystem::path> stdout_file;
  std::optional<std::filesystem::path> stderr_file;
  std::optional<std::filesystem::path> cwd;
};

// The started program's process id; an error when it could not be started (not found, not
// executable).
Result<long> launch_detached(const DetachedLaunch& launch);

// The text as one word for `sh`: in single quotes, each single quote written as '\''.
std::string sh_quote(std::string_view text);

// Full path of `program` found on PATH (or the program itself when it holds a slash).
std::optional<std::filesystem::path> find_on_path(std::string_view program);

}  // namespace vrr::platform
