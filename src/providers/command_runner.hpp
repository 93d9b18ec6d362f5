#pragma once
// The one way the engines, the model catalog and the installer start child processes: start a
// prepared command, feed it an optional input block, collect both output streams up to a fixed
// cap each, wait for the exit, and optionally give up after a time-out.
//
// The child (and, on POSIX, everything it started: it leads its own process group) is killed
// when the run times out or when the awaiting coroutine is cancelled or destroyed, so an
// abandoned run never leaves a tool running.

#include "util/async.hpp"
#include "util/error.hpp"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrr::providers {

// A prepared child-process description. The program is a path, or a bare name looked up on
// PATH (the child's PATH when the command sets one, else the runner's).
struct CommandSpec {
  std::string program;
  std::vector<std::string> args;
  // Applied in order over the inherited environment; nothing means "unset".
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  // Nothing: the child inherits the runner's current folder.
  std::optional<std::string> working_dir;

  CommandSpec& arg(std::string a) {
    args.push_back(std::move(a));
    return *this;
  }
  CommandSpec& set_env(std::string name, std::string value) {
    env.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  CommandSpec& unset_env(std::string name) {
    env.emplace_back(std::move(name), std::nullopt);
    return *this;
  }
  // The value the child will see for `name` after the changes: the last change wins; nothing
  // when the command leaves it inherited or unsets it (see `changes_env`).
  std::optional<std::string> env_value(std::string_view name) const;
  bool changes_env(std::string_view name) const;
};

// How a child ended: an exit code, or (on POSIX) the signal that killed it.
class ExitStatus {
 public:
  static ExitStatus from_code(int code) { return ExitStatus(false, code); }
  static ExitStatus from_signal(int signal) { return ExitStatus(true, signal); }

  bool success() const { return !signaled_ && value_ == 0; }
  std::optional<int> code() const { return signaled_ ? std::nullopt : std::optional(value_); }
  std::optional<int> signal() const { return signaled_ ? std::optional(value_) : std::nullopt; }

  // The platform's wording: "exit status: 3" or "signal: 9 (SIGKILL)" on POSIX,
  // "exit code: 3" on Windows.
  std::string to_string() const;

  bool operator==(const ExitStatus&) const = default;

 private:
  ExitStatus(bool signaled, int value) : signaled_(signaled), value_(value) {}
  bool signaled_ = false;
  int value_ = 0;
};

// Each stream holds at most this many of the child's bytes, plus the marker when cut.
inline constexpr std::size_t kOutputCap = 524'288;
inline constexpr std::string_view kTruncationMarker = "\n...[output truncated]...";

struct BoundedCommandOutput {
  std::string stdout_bytes;
  std::string stderr_bytes;
  ExitStatus status = ExitStatus::from_code(0);
};

// Collects one stream up to kOutputCap bytes; once cut it appends the marker once and then
// swallows the rest, so the reader can keep draining the pipe.
class BoundedBuffer {
 public:
  explicit BoundedBuffer(std::size_t cap = kOutputCap) : cap_(cap) {}
  void append(std::string_view chunk);
  bool truncated() const { return truncated_; }
  const std::string& data() const { return data_; }
  std::string take() { return std::move(data_); }

 private:
  std::size_t cap_;
  std::string data_;
  bool truncated_ = false;
};

// Starts `command` and collects its output. `input`, when given (even empty), is written to
// the child's standard input, which is then closed; otherwise standard input is the null
// device. With a `timeout` the child is killed when it passes and the result is an error of
// kind TimedOut, "Subprocess timed out after {N}s". A start failure (missing program, bad
// working folder) is returned as an Io error.
Task<Result<BoundedCommandOutput>> run_command_bounded(
    CommandSpec command, std::optional<std::string> input = std::nullopt,
    std::optional<std::chrono::steady_clock::duration> timeout = std::nullopt);

}  // namespace vrr::providers
