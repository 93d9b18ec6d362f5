#pragma once
// The few operating-system services the core needs, behind one small interface so that the
// rest of the program stays free of system headers. The POSIX implementation is the real one.

#include "util/error.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrr::platform {

// This process's id.
long process_id();

// The running executable's full path, when the system can tell. It is read once, at the first
// call (the program makes it at start-up): after an update renames a new file over the running
// one, the system reports the running file as deleted, while this path still names the runner
// (now the new file) that a restart must start.
std::optional<std::filesystem::path> executable_path();

// The executable a /proc/PID/exe link names: its text without the " (deleted)" mark the system
// adds once the file was replaced or removed.
std::filesystem::path executable_from_link(std::string_view link_text);

// Puts the process in the background: leaves the controlling terminal (a new session),
// reads standard input from the null device and appends standard output and error to
// bridge.out.log and bridge.err.log in `log_dir` (created when missing; the null device when a
// file cannot be opened). Every failure is ignored and leaves that stream as it was.
//
// On POSIX a process that leads its process group (as when started from a shell) cannot
// start a session, so it forks once: the parent exits at once with status 0 and the child
// carries on. Call this before any thread is started.
void detach_to_background(const std::filesystem::path& log_dir);

// Raises the soft limit on open file descriptors to the hard limit: the dashboard's port is
// open to every local user, and the default soft limit (1,024) is soon used up by a flood of
// connections, leaving the bridge none. The limit reached (0 when it cannot be read).
std::uint64_t raise_open_file_limit();

// The machine's own identifier text (/etc/machine-id or /var/lib/dbus/machine-id on Linux,
// the MachineGuid value on Windows), as the system stores it; nothing when unavailable.
std::optional<std::string> machine_id();

// The computer's name as the `hostname` command prints it, read from the system without
// starting a program (the device name is asked for at every heartbeat); nothing when unset.
std::optional<std::string> host_name();

// Windows' "reg query ... /v MachineGuid" output: the last piece of the first line that
// names MachineGuid; nothing when no line does.
std::optional<std::string> machine_guid_from_reg_output(std::string_view output);

// A small program run to completion with its output captured.
struct ProgramRequest {
  std::string program;  // looked up on PATH when it has no slash
  std::vector<std::string> args;
  // The child's whole environment ("NAME=value"); nothing means this process's environment.
  std::optional<std::vector<std::string>> env;
  std::optional<std::filesystem::path> cwd;
  std::string stdin_data;  // written to the child, then its input is closed
  std::chrono::milliseconds timeout{10000};
};

struct ProgramOutput {
  int exit_code = -1;  // -1 when the child ended through a signal
  int term_signal = 0;
  bool timed_out = false;  // the child (and its process group) was killed at the time limit
  std::string out;
  std::string err;
};

// Starts the program in its own process group and waits for it. Fails only when it cannot be
// started; a timeout kills the whole group and is reported in the output.
Result<ProgramOutput> run_program(const ProgramRequest& request);

}  // namespace vrr::platform
