// `ui` through the real binary: it serves the dashboard on the given port beside a connected
// bridge, guards the API with the token file it makes, streams an answered message, hands a
// second start on the same port to the running one (through the system's browser opener), and
// ends cleanly on SIGTERM with the bridge gone offline.

#include "fakes/eventually.hpp"
#include "fakes/fake_hub.hpp"
#include "fakes/fake_vontari_service.hpp"
#include "fakes/http_probe.hpp"
#include "fakes/process_state.hpp"
#include "fakes/test_env.hpp"
#include "main/binary_runner.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

// Declared at global scope because inside the namespace it would name a different variable from
// the C library's.
extern char** environ;

namespace vrr::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::eventually;
using web::probe::free_port;
using web::probe::Probe;
using web::probe::request;

// A missing or unreadable file gives an empty string, so the tests can poll a file that the
// program has not created yet.
std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The program started in the background with its output in files, for tests that signal it.
class Running {
 public:
  // The child inherits this process's environment with `env` laid over it. Going through a map
  // leaves one entry for each name, so an override cannot stand beside the inherited value.
  Running(std::vector<std::string> args, std::map<std::string, std::string> env, fs::path dir)
      : out_(dir / "out.txt"), err_(dir / "err.txt") {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry(*e);
      // Splits at the first '=' only, since a value may contain more: "A=b=c" becomes the name "A"
      // and the value "b=c".
      if (auto eq = entry.find('='); eq != std::string::npos) {
        vars[entry.substr(0, eq)] = entry.substr(eq + 1);
      }
    }
    for (auto& [k, v] : env) vars[k] = v;
    std::vector<std::string> env_text;
    for (auto& [k, v] : vars) env_text.push_back(k + "=" + v);
    std::vector<char*> envp;
    // The pointers are taken only after env_text is complete, because a growing vector moves its
    // strings and would leave earlier pointers dangling. The strings must also outlive the spawn
    // call.
    for (auto& s : env_text) envp.push_back(s.data());
    envp.push_back(nullptr);
    // The program's path has to become argv[0] before pointers into `args` are taken, as the
    // insertion shifts the strings.
    args.insert(args.begin(), VRR_BINARY_PATH);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Standard input is empty, so a read there meets the end of input instead of waiting on the
    // test's terminal.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order they were added, so the output files are opened before the
    // child changes into `dir`.
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    // posix_spawn returns an error number and may leave the pid unspecified on failure. The -1 is
    // what started() and the destructor rely on.
    if (::posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
  }
  // Ends a program left running when an assertion stops the test early. After wait() has reaped
  // it, its pid may belong to another process, so it must not be signalled again.
  ~Running() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  // Reaches the program alone, not its children; ending those is the program's own task.
  void signal(int sig) { ::kill(pid_, sig); }
  // The exit status, or nothing when it is still running after `timeout`.
  std::optional<int> wait(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      // With WNOHANG the call returns 0 while the child still runs, and the loop sleeps and tries
      // again.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        // Death by a signal gives a negative number, such as -15 for SIGTERM, so it cannot be
        // mistaken for a clean exit with 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      }
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }
  std::string out() const { return read_text(out_); }
  std::string err() const { return read_text(err_); }

 private:
  fs::path out_;
  fs::path err_;
  pid_t pid_ = -1;
  bool exited_ = false;
};

class UiCommand : public ::testing::Test {
 protected:
  // hub_ is built on fake_, so fake_ must stay declared before it: members are constructed in the
  // order of their declaration and destroyed in reverse.
  UiCommand() : hub_(fake_, 1s) { assistant_ = fake_.add_assistant("asst-bin", "Binary Bot"); }

  // Home points to the temporary folder, so the token file and other saved state land there. The
  // API address and keys belong to the fake service and its account.
  std::map<std::string, std::string> env() const {
    return {{"HOME", home_.str()},
            {"USERPROFILE", home_.str()},
            {"VONTARI_API_URL", fake_.base_url()},
            {"VONTARI_API_KEY", assistant_.api_key},
            {"VONTARI_API_SECRET", assistant_.api_secret},
            {"VONTARI_DEVICE_ID", "dev-ui-bin"},
            {"VONTARI_SYNC_MCP", "0"},
            {"VONTARI_LANG", "en"},
            {"AUTO_APPROVE_SHELL", "1"},
            {"NO_COLOR", "1"}};
  }

  test::TempDir home_;
  test::FakeVontariService fake_;
  test::FakeHub hub_;
  test::FakeAccount assistant_;
};

TEST_F(UiCommand, ServesBesideTheBridgeAndStopsCleanlyOnSigterm) {
  const std::uint16_t port = free_port();
  Running ui({"ui", "--port", std::to_string(port), "--no-open"}, env(), home_.path());
  ASSERT_TRUE(ui.started());
  ASSERT_TRUE(
      eventually([&] { return ui.out().find("Dashboard Started") != std::string::npos; }, 15s))
      << ui.out() << ui.err();
  // The dashboard being up does not mean that the bridge is connected. The message pushed later
  // needs a finished handshake.
  ASSERT_TRUE(hub_.wait_for_handshakes(1, 15s));

  // The token file: 64 lowercase hex characters, owner-only.
  const fs::path token_file = home_.path() / ".vontari" / "dashboard_token";
  struct stat st {};
  ASSERT_EQ(::stat(token_file.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600);
  std::string token = read_text(token_file);
  while (!token.empty() && token.back() == '\n') token.pop_back();
  ASSERT_EQ(token.size(), 64u);

  // The page itself is served without a token; only the API requests below need one.
  Probe page(port);
  page.send(request("GET", "/", port));
  EXPECT_TRUE(page.read_until_contains("</html>", 5s));
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(page.received().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);

  Probe refused(port);
  refused.send(request("GET", "/api/credentials", port));
  EXPECT_TRUE(refused.read_until_contains("Unauthorized", 5s));

  Probe creds(port);
  creds.send(request("GET", "/api/credentials", port, token));
  ASSERT_TRUE(creds.read_until_contains("}", 5s));
  const std::string& reply = creds.received();
  // The body begins four characters after the start of the blank line that ends the headers.
  auto j = nlohmann::json::parse(reply.substr(reply.find("\r\n\r\n") + 4));
  EXPECT_EQ(j["is_authenticated"], true);

  Probe stream(port);
  stream.send(request("GET", "/api/events", port, token));
  // Waits for the stream's response headers before the message is pushed, so that the event is not
  // sent before anyone listens.
  ASSERT_TRUE(stream.read_until_contains("\r\n\r\n", 5s));
  hub_.push_invocation("ReceiveInboxEvent",
                       nlohmann::json::array({{{"dynamicId", "dm-1"},
                                               {"dynamicType", 3},
                                               {"commentId", "c-bin"},
                                               {"createdBy", "user-9"},
                                               {"text", "$ echo from-the-binary"}}}));
  EXPECT_TRUE(stream.read_until_contains("from-the-binary", 15s)) << stream.received();

  ui.signal(SIGTERM);
  auto status = ui.wait(15s);
  ASSERT_TRUE(status) << "did not stop";
  EXPECT_EQ(*status, 0) << ui.err();
  // The process has already exited, so the closed connection and the offline state are checked at
  // once, without polling.
  EXPECT_EQ(hub_.open_connections(), 0u);
  EXPECT_EQ(fake_.online_state("asst-bin"), false);
  // Both outputs are searched, because the token must not show up in either of them.
  const std::string printed = ui.out() + ui.err();
  EXPECT_EQ(printed.find(token), std::string::npos) << "dashboard token printed";
  EXPECT_NE(printed.find("URL: http://127.0.0.1:" + std::to_string(port)), std::string::npos);
}

bool process_gone(pid_t pid) {
  return !test::process_alive(static_cast<int>(pid));
}

TEST_F(UiCommand, SigtermEndsARunningEngineWithItsWholeGroup) {
  const std::uint16_t port = free_port();
  Running ui({"ui", "--port", std::to_string(port), "--no-open"}, env(), home_.path());
  ASSERT_TRUE(ui.started());
  ASSERT_TRUE(hub_.wait_for_handshakes(1, 15s)) << ui.err();

  // The shell engine starts a grandchild and waits for it: both belong to the run's group.
  const fs::path pids = home_.path() / "engine.pids";
  // In the command, $$ is the shell's pid and $! that of the background sleep. The final `wait`
  // keeps the shell alive until it is stopped.
  hub_.push_invocation("ReceiveInboxEvent",
                       nlohmann::json::array({{{"dynamicId", "dm-2"},
                                               {"dynamicType", 3},
                                               {"commentId", "c-long"},
                                               {"createdBy", "user-9"},
                                               {"text", "$ sleep 300 & echo $$ $! > '" +
                                                            pids.string() + "'; wait"}}}));
  pid_t shell = 0, sleeper = 0;
  ASSERT_TRUE(eventually(
      [&] {
        std::istringstream in(read_text(pids));
        // Succeeds only when both numbers can be read, so a missing or half-written file leads to
        // another try.
        return static_cast<bool>(in >> shell >> sleeper);
      },
      15s))
      << ui.err();
  // Both must be alive before the signal; otherwise finding them gone afterwards would prove
  // nothing.
  ASSERT_FALSE(process_gone(shell));
  ASSERT_FALSE(process_gone(sleeper));

  ui.signal(SIGTERM);
  auto status = ui.wait(20s);
  ASSERT_TRUE(status) << "did not stop";
  EXPECT_EQ(*status, 0) << ui.err();
  EXPECT_TRUE(eventually([&] { return process_gone(shell) && process_gone(sleeper); }, 5s));
  // Clean-up for a failed check, so that the 300-second sleep does not outlive the test.
  if (!process_gone(sleeper)) ::kill(sleeper, SIGKILL);
  if (!process_gone(shell)) ::kill(shell, SIGKILL);
}

TEST_F(UiCommand, ASecondStartOnTheSamePortOpensTheRunningDashboard) {
  const std::uint16_t port = free_port();
  Running first({"ui", "--port", std::to_string(port), "--no-open"}, env(), home_.path());
  ASSERT_TRUE(
      eventually([&] { return first.out().find("Dashboard Started") != std::string::npos; }, 15s))
      << first.err();

  // The system's opener is a script here that notes what it was given.
  fs::path bin = home_.path() / "bin";
  fs::create_directories(bin);
  fs::path opened = home_.path() / "opened.txt";
  {
    std::ofstream script(bin / "xdg-open");
    script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
  }
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);

  testing::BinaryRun second;
  second.args = {"ui", "--port", std::to_string(port)};
  second.env = env();
  second.env["PATH"] = bin.string() + ":/usr/bin:/bin";
  second.home = home_.path();
  second.timeout = 20s;
  auto result = testing::run_binary(second);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("already running. Opening dashboard in browser..."), std::string::npos)
      << result.out;
  // Whole once its line break is there: the file exists from the moment the shell opens it.
  ASSERT_TRUE(eventually([&] { return read_text(opened).ends_with('\n'); }, 5s));
  EXPECT_EQ(read_text(opened), (home_.path() / ".vontari" / "dashboard_open.html").string() + "\n");

  // With --no-open the same start fails with the bind error.
  testing::BinaryRun third = second;
  third.args.push_back("--no-open");
  auto refused = testing::run_binary(third);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("Error: "), std::string::npos);

  first.signal(SIGINT);
  auto status = first.wait(15s);
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 0);
}

}  // namespace
}  // namespace vrr::app
