#include "main/cli.hpp"

#include "config/env_guard.hpp"
#include "fakes/eventually.hpp"
#include "main/binary_runner.hpp"
#include "platform/processes.hpp"
#include "util/log.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace vrr::app {
namespace {

using Args = std::vector<std::string>;

using namespace std::chrono_literals;
using testing::BinaryRun;
using testing::run_binary;

struct Parsed {
  ParsedCli cli;
  std::string out, err;
};

// The parser writes to the two string streams instead of the terminal, so their text is copied
// into the result only after parse_cli has returned.
Parsed parse(std::vector<std::string> args) {
  std::ostringstream out, err;
  Parsed p{parse_cli(args, out, err), "", ""};
  p.out = out.str();
  p.err = err.str();
  return p;
}

// Returns the parsed options as type T. If parsing failed or another command was chosen, the test
// is marked as failed and a default T comes back, so the caller's remaining checks still run
// without reading the wrong variant member.
template <class T>
T command_of(std::vector<std::string> args) {
  auto p = parse(std::move(args));
  EXPECT_TRUE(p.cli.command) << p.err;
  if (!p.cli.command || !std::holds_alternative<T>(*p.cli.command)) {
    ADD_FAILURE() << "other command chosen";
    return T{};
  }
  return std::get<T>(*p.cli.command);
}

// An empty command line must give the same type as an explicit "ui", here with port 3721 and both
// switches off.
TEST(CliGrammar, NoSubCommandIsUiWithDefaults) {
  auto ui = command_of<UiOptions>({});
  EXPECT_EQ(ui.port, 3721);
  EXPECT_FALSE(ui.no_open);
  EXPECT_FALSE(ui.background);
  ui = command_of<UiOptions>({"ui", "-p", "8080", "--no-open", "--background"});
  EXPECT_EQ(ui.port, 8080);
  EXPECT_TRUE(ui.no_open);
  EXPECT_TRUE(ui.background);
}

TEST(CliGrammar, OptionalTextsKeepTheirAbsence) {
  auto login = command_of<LoginOptions>({"login", "--api-key", "", "-e", "a@b"});
  EXPECT_EQ(login.api_key, "");  // given empty: present
  EXPECT_EQ(login.api_secret, std::nullopt);
  EXPECT_EQ(login.email, "a@b");
  EXPECT_EQ(login.password, std::nullopt);

  auto bridge = command_of<BridgeOptions>({"bridge", "-m", "opus"});
  EXPECT_EQ(bridge.label, "cli");
  EXPECT_EQ(bridge.model, "opus");
  EXPECT_EQ(bridge.provider, std::nullopt);
  EXPECT_FALSE(bridge.auto_approve);
  // The short option -p depends on the sub-command: it is the provider here and the port under
  // "ui".
  bridge = command_of<BridgeOptions>({"bridge", "-l", "ai", "--auto-approve", "-p", "codex"});
  EXPECT_EQ(bridge.label, "ai");
  EXPECT_TRUE(bridge.auto_approve);
  EXPECT_EQ(bridge.provider, "codex");

  auto run = command_of<RunOptions>({"run", "ls -la", "--provider", "shell"});
  EXPECT_EQ(run.prompt, "ls -la");
  EXPECT_EQ(run.provider, "shell");
  EXPECT_EQ(run.model, std::nullopt);

  auto update = command_of<UpdateOptions>({"update", "-c", "--url", "http://x/bin"});
  EXPECT_TRUE(update.check);
  EXPECT_EQ(update.url, "http://x/bin");
  EXPECT_FALSE(command_of<UpdateOptions>({"update"}).url);
}

TEST(CliGrammar, ServiceSubCommands) {
  auto install = command_of<ServiceInstallOptions>({"service", "install", "-p", "claude"});
  EXPECT_EQ(install.provider, "claude");
  EXPECT_EQ(install.model, std::nullopt);
  const std::pair<const char*, ServiceAction> actions[] = {
      {"uninstall", ServiceAction::Uninstall}, {"status", ServiceAction::Status},
      {"start", ServiceAction::Start},         {"stop", ServiceAction::Stop},
      {"restart", ServiceAction::Restart},
  };
  // These five share one enum as their command type, while "install" has a struct of its own
  // because it carries a provider and a model.
  for (const auto& [name, action] : actions) {
    EXPECT_EQ(command_of<ServiceAction>({"service", name}), action) << name;
  }
  EXPECT_TRUE(std::holds_alternative<StatusCommand>(*parse({"status"}).cli.command));
  EXPECT_TRUE(std::holds_alternative<SetupCommand>(*parse({"setup"}).cli.command));
  EXPECT_TRUE(std::holds_alternative<McpCommand>(*parse({"mcp"}).cli.command));
}

TEST(CliGrammar, HistoryOptions) {
  auto plain = command_of<HistoryOptions>({"history"});
  EXPECT_EQ(plain.room, std::nullopt);
  EXPECT_EQ(plain.search, std::nullopt);
  EXPECT_EQ(plain.limit, 50);
  EXPECT_FALSE(plain.json);
  auto all = command_of<HistoryOptions>(
      {"history", "--room", "r1", "--search", "deploy server", "--limit", "7", "--json"});
  EXPECT_EQ(all.room, "r1");
  EXPECT_EQ(all.search, "deploy server");
  EXPECT_EQ(all.limit, 7);
  EXPECT_TRUE(all.json);
}

TEST(CliGrammar, ParseErrorsExitWithTwo) {
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"},
      {"frobnicate"},
      {"run"},  // PROMPT is required
      {"service"},
      {"service", "launch"},
      {"ui", "--port", "70000"},
      {"ui", "-p", "x"},
      {"status", "extra"},
      {"bridge", "--background"},
      {"ui", "--port"},
      {"history", "--limit", "0"},
      {"history", "--limit", "x"},
  };
  for (const auto& args : bad) {
    auto p = parse(args);
    EXPECT_FALSE(p.cli.command) << args[0];
    EXPECT_EQ(p.cli.exit_code, 2) << args[0];
    EXPECT_FALSE(p.err.empty()) << args[0];
  }
}

TEST(CliArgs, ProcessSerialArgumentsAreDropped) {
  using V = std::vector<std::string>;
  // An argument is dropped when it begins with "-psn_", even with nothing after it. "-psn" lacks
  // the underscore and "x-psn_1" does not start with the prefix, so both stay, in their original
  // order.
  EXPECT_EQ(drop_process_serial_args({"-psn_0_12345", "ui", "-psn_", "-psn", "x-psn_1"}),
            (V{"ui", "-psn", "x-psn_1"}));
  EXPECT_TRUE(wants_background({"bridge", "--background"}));
  // Just the exact word counts: neither a form with a value nor one without dashes asks for the
  // background.
  EXPECT_FALSE(wants_background({"--background=1", "background"}));
}

TEST(LogFilter, DirectivesCoverModulesBelowThem) {
  using L = spdlog::level::level_enum;
  // Spaces around directives and the case of the level are ignored. The bare "warn" is the default
  // for modules that no directive names, and the deeper "::web" entry overrides its parent's debug
  // level.
  auto f = log::parse_filter("warn, vontari_ro_rirado=debug ,vontari_ro_rirado::web=ERROR");
  ASSERT_TRUE(f);
  EXPECT_EQ(log::level_for(*f, "vontari_ro_rirado"), L::debug);
  EXPECT_EQ(log::level_for(*f, "vontari_ro_rirado::signalr"), L::debug);
  EXPECT_EQ(log::level_for(*f, "vontari_ro_rirado::web"), L::err);
  EXPECT_EQ(log::level_for(*f, "vontari_ro_rirado::webby"), L::debug);  // not a sub-module
  EXPECT_EQ(log::level_for(*f, "other"), L::warn);
  // Without a bare level the default is info.
  EXPECT_EQ(log::level_for(*log::parse_filter("a=trace"), "b"), L::info);
  // One bad directive rejects the whole filter, as "debug,a=verbose" shows, even though its first
  // part is valid.
  for (const char* bad : {"", "loud", "a=", "=debug", "debug,a=verbose"}) {
    EXPECT_FALSE(log::parse_filter(bad)) << bad;
  }
}

TEST(LogOutput, LinesCarryLevelModuleAndMessage) {
  testing::EnvGuard env;
  env.set("NO_COLOR", "1");
  env.set("VONTARI_LOG", "vontari_ro_rirado::cli_test=warn");
  // The variables must be in place before this call, as the filter under test is taken from them.
  log::init();
  auto logger = log::get("vontari_ro_rirado::cli_test");
  ::testing::internal::CaptureStdout();
  logger->info("hidden");
  logger->warn("shown {}", 1);
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("hidden"), std::string::npos);
  EXPECT_NE(out.find("warning vontari_ro_rirado::cli_test: shown 1\n"), std::string::npos) << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  env.unset("VONTARI_LOG");
  // Logging is shared by the whole test program, so it is set up again without this test's filter
  // for the tests that follow.
  log::init();
}

// ---- the real executable ----

TEST(CliBinary, VersionAndHelp) {
  for (const char* flag : {"--version", "-V"}) {
    auto r = run_binary(Args{flag});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "vontari-ro-rirado 0.1.1\n");
  }
  auto help = run_binary(Args{"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("⚡ Vontari RO Rirado - Real-time AI Bridge for Antigravity, Claude "
                          "Code & Codex"),
            std::string::npos);
  for (const char* sub : {"ui", "login", "setup", "mcp", "bridge", "run", "status", "update",
                          "service", "Check system status, credentials, and availability"}) {
    EXPECT_NE(help.out.find(sub), std::string::npos) << sub;
  }
  auto ui_help = run_binary(Args{"ui", "-h"});
  EXPECT_EQ(ui_help.exit_code, 0);
  // The documented default must agree with the 3721 that the grammar tests expect.
  EXPECT_NE(ui_help.out.find("Port to listen on [default: 3721]"), std::string::npos);
  EXPECT_NE(ui_help.out.find("PORT"), std::string::npos);
  auto svc_help = run_binary(Args{"service", "--help"});
  EXPECT_NE(svc_help.out.find("Restart the background service"), std::string::npos);
}

TEST(CliBinary, UnknownOptionExitsWithTwo) {
  auto r = run_binary(Args{"--definitely-not-an-option"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("--definitely-not-an-option"), std::string::npos);
}

// A listening socket on 127.0.0.1 that makes the dashboard's port look taken. Port 0 takes a
// free one; a port someone else already holds is just as taken.
class HeldPort {
 public:
  explicit HeldPort(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed bind is accepted, because it means that the port is already occupied, which is all
    // the tests need.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) ::listen(fd_, 4);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    // With port 0 the kernel picks the number, which getsockname has written into addr in network
    // byte order.
    port_ = port != 0 ? port : ntohs(addr.sin_port);
  }
  // Closing the socket gives the port up, so the object has to stay in scope until the child has
  // finished with it.
  ~HeldPort() { ::close(fd_); }
  std::uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// A browser opener that only notes what it was asked to open; PATH for a child that uses it.
std::string fake_opener_path(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  // The script appends its first argument to opened.txt in the child's HOME, which lets the test
  // see that a browser was requested without starting one.
  std::ofstream(dir / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$HOME/opened.txt\"\n";
  // The file needs the execute bit to be run as a program.
  std::filesystem::permissions(dir / "xdg-open", std::filesystem::perms::owner_all);
  // The fake's folder comes first, so it hides a real xdg-open, while the system folders keep
  // ordinary tools reachable.
  return dir.string() + ":/usr/bin:/bin";
}

TEST(CliBinary, ProcessSerialArgumentNeverReachesTheParser) {
  // The output matches a plain "--version", so the first argument was removed before parsing.
  auto r = run_binary(Args{"-psn_0_4711", "--version"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "vontari-ro-rirado 0.1.1\n");
  // Four characters are not a process-serial argument.
  auto short_one = run_binary(Args{"-psn"});
  EXPECT_EQ(short_one.exit_code, 2);
  // Command-line mistakes are reported without the "Error: " prefix, which failures such as a
  // refused bind do carry.
  EXPECT_EQ(short_one.err.find("Error: "), std::string::npos);
}

TEST(CliBinary, NoCommandOrOnlyAProcessSerialArgumentRunTheDashboard) {
  // With port 3721 taken by a program that is not the dashboard: the message, the browser on
  // the plain address (never with the token), success.
  HeldPort taken(3721);
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"-psn_1"}}) {
    SCOPED_TRACE(args.empty() ? "no arguments" : args[0]);
    BinaryRun run;
    run.args = args;
    auto home = std::filesystem::temp_directory_path() /
                ("vrr-cli-ui-" + std::to_string(::getpid()) + "-" + std::to_string(args.size()));
    std::filesystem::create_directories(home);
    run.home = home;
    run.env = {{"PATH", fake_opener_path(home / "bin")}, {"VONTARI_LANG", "en"}, {"NO_COLOR", "1"}};
    auto r = run_binary(run);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("Port 3721 is held by another program, not by this dashboard."),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("URL: http://127.0.0.1:3721"), std::string::npos);
    // The opener runs detached: its line is whole once it ends with the line break (the
    // file itself exists from the moment the shell opens it).
    auto opened_line = [&] {
      std::ifstream opened(home / "opened.txt");
      std::string text((std::istreambuf_iterator<char>(opened)), std::istreambuf_iterator<char>());
      return text;
    };
    for (int i = 0; i < 200 && !opened_line().ends_with('\n'); ++i) {
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(opened_line(), "http://127.0.0.1:3721\n");
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
  }
}

// With --no-open there is no handing over to a running instance: the same situation that succeeds
// above now ends with exit code 1.
TEST(CliBinary, UiWithNoOpenOnATakenPortFailsWithTheBindError) {
  HeldPort taken(0);
  auto r = run_binary(Args{"ui", "--no-open", "--port", std::to_string(taken.port())});
  EXPECT_EQ(r.exit_code, 1);
  // Searching backwards from position 0 can match only at the start, so this requires the message
  // to open the error output.
  EXPECT_EQ(r.err.rfind("Error: failed to bind 127.0.0.1:" + std::to_string(taken.port()), 0), 0u)
      << r.err;
  EXPECT_NE(r.err.find("in use"), std::string::npos) << r.err;
}

TEST(CliBinary, BackgroundDetachesAndKeepsTheOutputInLogFiles) {
  // A taken port ends the detached instance at once, with its error in the log.
  HeldPort taken(0);
  auto r =
      run_binary(Args{"ui", "--no-open", "--background", "--port", std::to_string(taken.port())});
  // The terminal gets nothing; the detached instance writes to ~/.vontari.
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  auto log = r.home / ".vontari" / "bridge.err.log";
  std::string content;
  // The detached instance outlives the command that started it, so its log is polled for up to 5
  // s. A file that does not exist yet reads as empty, and waiting for a newline avoids judging a
  // half-written line.
  for (int i = 0; i < 100 && content.find('\n') == std::string::npos; ++i) {
    std::this_thread::sleep_for(50ms);
    std::ifstream in(log);
    content.assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_EQ(content.rfind("Error: failed to bind 127.0.0.1:", 0), 0u) << content;
  EXPECT_TRUE(std::filesystem::exists(r.home / ".vontari" / "bridge.out.log"));
}

TEST(CliBinary, BackgroundReturnsToACallerThatIsNoProcessGroupLeader) {
  // A script's child shares the script's process group. The detached instance fails on the
  // taken port; the command the script ran must still have returned 0 at once.
  HeldPort taken(0);
  BinaryRun run;
  run.binary = "/bin/sh";
  run.args = {"-c",
              "\"$0\" ui --no-open --background --port " + std::to_string(taken.port()) +
                  "; echo \"exit=$?\"",
              VRR_BINARY_PATH};
  run.timeout = 20s;
  auto r = run_binary(run);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.out, "exit=0\n") << r.err;
  EXPECT_EQ(r.err, "");

  // The detached instance must meet the port while it is still taken and end there: once the
  // port is free it would serve on it for good, long after the test.
  const std::string port = std::to_string(taken.port());
  auto detached = [&] {
    std::vector<long> pids;
    const auto name = std::filesystem::path(VRR_BINARY_PATH).filename().string();
    for (const auto& p : platform::find_user_processes(name)) {
      if (std::find(p.args.begin(), p.args.end(), port) != p.args.end()) pids.push_back(p.pid);
    }
    return pids;
  };
  EXPECT_TRUE(test::eventually([&] { return detached().empty(); }, 20s));
  for (long pid : detached()) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

TEST(CliBinary, BackgroundChecksTheCommandLineBeforeDetaching) {
  // The mistake has to reach the caller's own terminal with exit code 2. The missing log file
  // shows that nothing was detached.
  auto bad = run_binary(Args{"bridge", "--background", "--nope"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_NE(bad.err.find("--nope"), std::string::npos) << bad.err;
  EXPECT_FALSE(std::filesystem::exists(bad.home / ".vontari" / "bridge.err.log"));

  // Requests for the version or help are answered in the foreground, even when --background is
  // given as well and wherever it stands in the line.
  auto version = run_binary(Args{"--background", "--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "vontari-ro-rirado 0.1.1\n");
  auto help = run_binary(Args{"bridge", "--help", "--background"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("--auto-approve"), std::string::npos) << help.out;
  EXPECT_FALSE(std::filesystem::exists(help.home / ".vontari" / "bridge.out.log"));
}

}  // namespace
}  // namespace vrr::app
