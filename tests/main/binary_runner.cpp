/*
 * Runs the executable as a child process with a controlled environment and collects its output. A
 * run starts from this process's variables, redirects the home folder, then applies the caller's
 * changes before the program is started. Homes created here are recorded in one shared list and
 * deleted at exit, while BackgroundRun does the same work on a thread.
 */
#include "main/binary_runner.hpp"

#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <mutex>

extern char** environ;

namespace vrr::testing {
namespace {

// Temporary homes made for runs, removed at exit unless kept.
struct TempHomes {
  // Guards dirs, since background runs may create homes at the same time as the test thread.
  std::mutex mu;
  std::vector<std::filesystem::path> dirs;
  bool keep = false;
  ~TempHomes() {
    if (keep) return;
    for (const auto& d : dirs) {
      std::error_code ec;
      std::filesystem::remove_all(d, ec);
    }
  }
};

TempHomes& temp_homes() {
  static TempHomes homes;
  return homes;
}

std::filesystem::path make_temp_home() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "vrr-home-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so tmpl holds the real path afterwards.
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  auto& homes = temp_homes();
  std::lock_guard g(homes.mu);
  homes.dirs.emplace_back(tmpl);
  return tmpl;
}

}  // namespace

void keep_temp_homes(bool keep) {
  temp_homes().keep = keep;
}

BinaryResult run_binary(std::vector<std::string> args) {
  BinaryRun run;
  run.args = std::move(args);
  return run_binary(run);
}

BinaryResult run_binary(const BinaryRun& run) {
  BinaryResult result;
  result.home = run.home ? *run.home : make_temp_home();

  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    // Splits at the first '=', so "A=b=c" gives A the value "b=c".
    if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  vars["HOME"] = result.home.string();
  vars["USERPROFILE"] = result.home.string();
  // The AI tools' own folders would lead the child out of its home folder.
  for (const char* moved : {"CLAUDE_CONFIG_DIR", "CODEX_HOME", "ANTIGRAVITY_APP_DATA_DIR"}) {
    vars.erase(moved);
  }
  // Order matters: values set here can bring back the folders erased above, and a name in both
  // lists ends up unset.
  for (const auto& [k, v] : run.env) vars[k] = v;
  for (const auto& k : run.unset) vars.erase(k);

  platform::ProgramRequest req;
  req.program = run.binary ? run.binary->string() : std::string(VRR_BINARY_PATH);
  req.args = run.args;
  req.env.emplace();
  for (const auto& [k, v] : vars) req.env->push_back(k + "=" + v);
  req.cwd = run.cwd ? *run.cwd : result.home;
  req.stdin_data = run.stdin_data;
  req.timeout = run.timeout;

  auto out = platform::run_program(req);
  if (!out) {
    // The failure is non-fatal, so the caller still gets a result, with exit code -1.
    ADD_FAILURE() << "could not run " << req.program << ": " << out.error().full_text();
    return result;
  }
  result.exit_code = out->exit_code;
  result.timed_out = out->timed_out;
  result.out = std::move(out->out);
  result.err = std::move(out->err);
  return result;
}

BackgroundRun::BackgroundRun(BinaryRun run)
    : thread_([this, run = std::move(run)] { result_ = run_binary(run); }) {}

BackgroundRun::~BackgroundRun() {
  if (thread_.joinable()) thread_.join();
}

const BinaryResult& BackgroundRun::wait() {
  if (thread_.joinable()) thread_.join();
  return result_;
}

}  // namespace vrr::testing
