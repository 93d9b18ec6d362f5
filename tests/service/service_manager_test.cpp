// The service operations against a temporary home folder and a private copy of the program
// (in a folder whose name holds a space and a single quote), with real instances of that copy.

#include "service/service_manager.hpp"

#include "fakes/eventually.hpp"
#include "fakes/process_state.hpp"
#include "fakes/test_env.hpp"
#include "service/autostart_text.hpp"
#include "util/env.hpp"
#include "util/files.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace vrr::service {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Stands in for `systemctl --user`: records the calls and answers like a running user manager.
struct FakeSystemctl {
  std::vector<std::vector<std::string>> calls;
  // Sent as the answer to `show`. "0" is how systemd reports a unit without a main process; a test
  // sets another number to choose whose process the unit seems to run.
  std::string main_pid = "0";
  SystemctlRunner runner() {
    // The closure keeps a pointer to this object, so the fake must stay in place while a manager
    // uses it. In return, a later change to `main_pid` is seen by a manager that already exists.
    return [this](const std::vector<std::string>& args) -> std::optional<SystemctlOutput> {
      calls.push_back(args);
      if (args[0] == "is-enabled") return SystemctlOutput{0, "enabled\n"};
      // systemctl itself exits with 3 when the unit is not active.
      if (args[0] == "is-active") return SystemctlOutput{3, "inactive\n"};
      if (args[0] == "show") return SystemctlOutput{0, main_pid + "\n"};
      if (args[0] == "start") return SystemctlOutput{1, ""};  // leaves starting to the fallback
      return SystemctlOutput{0, ""};
    };
  }
  // Compares whole argument lists, so a call with one more or one fewer argument does not match.
  bool called(const std::vector<std::string>& args) const {
    return std::find(calls.begin(), calls.end(), args) != calls.end();
  }
};

// Polls every 50 ms and checks once more after the deadline, so a condition that comes true during
// the last sleep still counts. The limit does not cut short a predicate that is itself slow.
template <class Pred>
bool wait_until(Pred pred, std::chrono::milliseconds limit = 10s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return pred();
}

class ServiceManagerTest : public ::testing::Test {
 protected:
  // The overrides are in place before a program is started, so instances inherit the temporary
  // home, a loopback API address and English messages, with the credential variables unset.
  ServiceManagerTest()
      : home_env_("HOME", home_.str()),
        profile_env_("USERPROFILE", std::nullopt),
        api_env_("VONTARI_API_URL", "http://127.0.0.1:9"),
        key_env_("VONTARI_API_KEY", std::nullopt),
        secret_env_("VONTARI_API_SECRET", std::nullopt),
        token_env_("VONTARI_TOKEN", std::nullopt),
        lang_env_("VONTARI_LANG", "en") {
    folder_ = home_.path() / "apps with space's";
    fs::create_directories(folder_);
    // A name of its own, so that only instances started here are ever found or stopped.
    std::random_device rd;
    exe_ = folder_ / ("vrr-svc-test-" + std::to_string(rd()));
    // The permission bits are copied along with the contents, so the copy can be run.
    fs::copy_file(VRR_BINARY_PATH, exe_);
  }

  // Runs before the members are destroyed, so leftover instances are ended while their home folder
  // still exists. It also covers a test that an ASSERT left early. Searching by file name finds
  // instances the manager started, whose pids the test may never have learned.
  ~ServiceManagerTest() override {
    std::vector<long> pids;
    for (const auto& p : platform::find_user_processes(exe_.filename().string())) {
      pids.push_back(p.pid);
    }
    platform::end_processes(pids, 1s);
  }

  // Points a manager at the fixture's own files, fake systemctl and output stream. The result
  // refers back to the fixture, so a manager built from it must not outlive the test. Without
  // `with_systemd` the runner keeps its default value.
  ServiceEnvironment environment(bool with_systemd) {
    ServiceEnvironment env;
    env.executable_path = [this] { return std::optional<fs::path>(exe_); };
    env.home = home_.path();
    env.config_home = home_.path() / ".config";
    if (with_systemd) env.systemctl = systemctl_.runner();
    env.instance_args = {"bridge"};
    env.stop_grace = 2s;
    // The test program plays the manager's own process. The self-restart test must replace this,
    // because there the process with this pid gets killed.
    env.self_pid = static_cast<long>(::getpid());
    env.lang = [] { return Lang::En; };
    env.out = &out_;
    return env;
  }

  // Takes a new snapshot on each call, covering instances started by the test as well as by the
  // manager.
  std::vector<long> instance_pids() {
    std::vector<long> pids;
    for (const auto& p : platform::find_user_processes(exe_.filename().string())) {
      pids.push_back(p.pid);
    }
    return pids;
  }

  // A second instance, started the way a user would run the bridge by hand.
  long start_bridge_instance() {
    platform::DetachedLaunch launch;
    launch.program = exe_.string();
    launch.args = {"bridge"};
    launch.cwd = home_.path();
    auto pid = platform::launch_detached(launch);
    // The streamed text is evaluated only when the check fails, so error() is not called on a
    // successful launch.
    EXPECT_TRUE(pid) << pid.error().report();
    // A launched process may take a moment to show up under the copy's name, and callers look for
    // it straight away.
    EXPECT_TRUE(wait_until([&] { return !instance_pids().empty(); }));
    // The -1 after a failed launch is caught by the caller's check for a positive pid.
    return pid ? *pid : -1;
  }

  // The program copied into another folder of the home, used from then on.
  void move_executable_to(const std::string& folder) {
    fs::path moved = home_.path() / folder / exe_.filename();
    fs::create_directories(moved.parent_path());
    fs::copy_file(exe_, moved);
    exe_ = moved;
  }

  // With an error code in place of exceptions, a folder that does not exist counts as 0 files.
  size_t files_in(const fs::path& dir) {
    std::error_code ec;
    size_t n = 0;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
  }

  // Must stay the first member: the HOME override is built from it, and since members are
  // destroyed in reverse, the environment is restored before the folder goes.
  test::TempDir home_{"vrr-svc"};
  test::ScopedEnv home_env_, profile_env_, api_env_, key_env_, secret_env_, token_env_, lang_env_;
  fs::path folder_;
  fs::path exe_;
  FakeSystemctl systemctl_;
  std::ostringstream out_;
};

TEST_F(ServiceManagerTest, InstallTwiceLeavesOneEntryAndOneUnitThatUninstallRemoves) {
  // Characters a unit carries, each in its own way.
  move_executable_to("apps with $pace %s");
  ServiceManager manager(environment(true));
  // Something of the user's in the same folder stays untouched.
  ASSERT_TRUE(write_file_atomic(home_.path() / ".config/autostart/other.desktop", "x"));

  ASSERT_TRUE(manager.install_autostart_only("shell", std::nullopt));
  ASSERT_TRUE(manager.install_autostart_only(std::nullopt, std::nullopt));

  EXPECT_EQ(files_in(home_.path() / ".config/autostart"), 2u);
  EXPECT_EQ(files_in(home_.path() / ".config/systemd/user"), 1u);
  EXPECT_TRUE(manager.is_installed());
  EXPECT_EQ(manager.read_autostart_entry(), desktop_exec_command(exe_, autostart_args()));
  EXPECT_TRUE(systemctl_.called({"enable", "vontari-ro-rirado.service"}));
  auto entry = read_file(manager.autostart_entry_path());
  ASSERT_TRUE(entry);
  EXPECT_NE(entry->find("X-systemd-skip=true"), std::string::npos);
  auto unit = read_file(manager.unit_path());
  ASSERT_TRUE(unit);
  EXPECT_NE(unit->find("ExecStart=\"" + home_.str() + "/apps with $pace %%s/" +
                       exe_.filename().string() + "\" ui --no-open\n"),
            std::string::npos)
      << *unit;

  std::string text = out_.str();
  EXPECT_NE(text.find("✅ Desktop autostart entry created:"), std::string::npos) << text;
  EXPECT_NE(text.find("✅ systemd user service enabled:"), std::string::npos) << text;
  // The engine given to install is stored.
  auto creds = read_file(home_.path() / ".vontari/credentials.json");
  ASSERT_TRUE(creds);
  EXPECT_NE(creds->find("shell"), std::string::npos);

  out_.str("");
  ASSERT_TRUE(manager.uninstall_autostart_only());
  EXPECT_FALSE(manager.is_installed());
  EXPECT_TRUE(fs::exists(home_.path() / ".config/autostart/other.desktop"));
  EXPECT_TRUE(systemctl_.called({"disable", "vontari-ro-rirado.service"}));
  text = out_.str();
  EXPECT_NE(text.find("✅ Desktop autostart entry removed: "), std::string::npos) << text;
  EXPECT_NE(text.find("✅ systemd user service removed: "), std::string::npos) << text;
  EXPECT_NE(text.find("✅ Vontari RO Rirado service removed."), std::string::npos) << text;

  // Nothing left to remove: only the closing line.
  out_.str("");
  ASSERT_TRUE(manager.uninstall_autostart_only());
  EXPECT_EQ(out_.str().find("removed: "), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("✅ Vontari RO Rirado service removed."), std::string::npos);
}

// systemd refuses such a unit: the desktop entry alone starts the runner, and install says so.
TEST_F(ServiceManagerTest, APathTheUnitCannotCarryGetsOnlyTheDesktopEntry) {
  for (const char* folder : {"o'neil", "back\\slash", "quote\"d"}) {
    SCOPED_TRACE(folder);
    move_executable_to(folder);
    // Left by an install from a folder the unit could name.
    ASSERT_TRUE(write_file_atomic(home_.path() / ".config/systemd/user/vontari-ro-rirado.service",
                                  "[Service]\nExecStart=\"/old/vrr\" ui --no-open\n"));
    ServiceManager manager(environment(true));
    systemctl_.calls.clear();
    out_.str("");
    ASSERT_TRUE(manager.install_autostart_only(std::nullopt, std::nullopt));

    EXPECT_FALSE(fs::exists(manager.unit_path()));
    EXPECT_FALSE(systemctl_.called({"enable", "vontari-ro-rirado.service"}));
    EXPECT_TRUE(systemctl_.called({"disable", "vontari-ro-rirado.service"}));
    auto entry = read_file(manager.autostart_entry_path());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->find("X-systemd-skip"), std::string::npos);
    std::string text = out_.str();
    EXPECT_EQ(text.find("systemd user service enabled"), std::string::npos) << text;
    EXPECT_NE(text.find("Only the desktop autostart entry was set up."), std::string::npos) << text;
  }
}

TEST_F(ServiceManagerTest, WithoutSystemdOnlyTheDesktopEntryIsMadeAndStatusShowsItStopped) {
  ServiceManager manager(environment(false));
  ASSERT_TRUE(manager.install_autostart_only(std::nullopt, std::nullopt));
  EXPECT_TRUE(fs::exists(manager.autostart_entry_path()));
  EXPECT_FALSE(fs::exists(manager.unit_path()));
  EXPECT_NE(out_.str().find("only the desktop autostart entry was set up"), std::string::npos);
  auto entry = read_file(manager.autostart_entry_path());
  ASSERT_TRUE(entry);
  // With no unit to take over, the flag must be absent, or a session started through systemd would
  // skip the sole autostart entry.
  EXPECT_EQ(entry->find("X-systemd-skip"), std::string::npos);

  out_.str("");
  ASSERT_TRUE(manager.status());
  std::string text = out_.str();
  // "Active" describes the autostart entry, not a process, so it can stand beside a stopped
  // runtime status.
  EXPECT_NE(text.find("Autostart: Installed (Active)"), std::string::npos) << text;
  EXPECT_NE(text.find("Startup Command: \"" + exe_.string() + "\" ui --no-open --background"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Runtime Status: Stopped"), std::string::npos) << text;
}

TEST_F(ServiceManagerTest, StartReplacesARunningInstanceAndStopEndsIt) {
  ServiceManager manager(environment(false));
  // Started without the manager, so it has to be found among the running processes.
  long first = start_bridge_instance();
  ASSERT_GT(first, 0);

  ASSERT_TRUE(manager.status());
  EXPECT_NE(out_.str().find("Autostart: Not Installed"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("Runtime Status: Running (Background)"), std::string::npos);

  out_.str("");
  ASSERT_TRUE(manager.start());
  EXPECT_NE(out_.str().find("✅ Vontari RO Rirado started in the background."), std::string::npos);
  // No waiting here: the old instance must be gone by the time start() returns.
  EXPECT_FALSE(test::process_alive(static_cast<int>(first)));
  // The new instance runs in a session of its own and its output reaches the log as it goes
  // (the banner is there while it still runs).
  ASSERT_TRUE(wait_until([&] {
    // Both conditions are needed, as a single pid could otherwise still be that of the old
    // instance.
    auto pids = instance_pids();
    return pids.size() == 1 && pids[0] != first;
  }));
  long second = instance_pids()[0];
  // A different session id shows that the instance is detached from the session the tests run in.
  EXPECT_NE(::getsid(static_cast<pid_t>(second)), ::getsid(0));
  EXPECT_TRUE(wait_until([&] {
    auto log = read_file(home_.path() / ".vontari/bridge.out.log");
    // The log may not exist yet on early polls, so a failed read just means another try.
    return log && log->find("Vontari CLI Bridge starting") != std::string::npos;
  }));
  EXPECT_TRUE(test::process_alive(static_cast<int>(second)));

  out_.str("");
  ASSERT_TRUE(manager.stop());
  EXPECT_NE(out_.str().find("⏹️ Stopping Vontari RO Rirado Background Service..."),
            std::string::npos);
  EXPECT_NE(out_.str().find("✅ Running Vontari RO Rirado processes stopped."), std::string::npos);
  // Checked at once, since stop() must not return before the instances have ended.
  EXPECT_TRUE(instance_pids().empty());
  EXPECT_FALSE(test::process_alive(static_cast<int>(second)));
}

TEST_F(ServiceManagerTest, StopWithAnInstalledUnitAsksSystemdFirstAndNeverStopsItself) {
  move_executable_to("apps");  // a path the unit can carry
  ServiceManager manager(environment(true));
  ASSERT_TRUE(manager.install_autostart_only(std::nullopt, std::nullopt));
  systemctl_.main_pid = "4242";
  EXPECT_TRUE(manager.stop_other_instances());
  EXPECT_TRUE(systemctl_.called({"stop", "vontari-ro-rirado.service"}));

  // This process is the unit's own: systemd is not asked to stop it.
  systemctl_.calls.clear();
  systemctl_.main_pid = std::to_string(::getpid());
  manager.stop_other_instances();
  EXPECT_FALSE(systemctl_.called({"stop", "vontari-ro-rirado.service"}));
}

// The "runner" at the awkward path becomes a script that records its arguments; the process
// to restart is a stand-in for this one.
class SelfRestart : public ServiceManagerTest {
 protected:
  SelfRestart() {
    {
      std::ofstream script(exe_, std::ios::trunc);
      script << "#!/bin/sh\necho \"$@\" > " << platform::sh_quote(marker_.string()) << "\n";
    }
    fs::permissions(exe_, fs::perms::owner_all);
    platform::DetachedLaunch sleeper;
    sleeper.program = "sleep";
    sleeper.args = {"30"};
    auto pid = platform::launch_detached(sleeper);
    EXPECT_TRUE(pid);
    victim_ = pid ? *pid : -1;
  }
  ~SelfRestart() override {
    if (victim_ > 0) platform::end_processes({victim_}, 1s);
  }

  ServiceEnvironment environment(bool with_systemd) {
    auto env = ServiceManagerTest::environment(with_systemd);
    env.self_pid = victim_;
    return env;
  }
  bool restarted() const { return fs::exists(marker_) && fs::file_size(marker_) > 0; }

  fs::path marker_ = home_.path() / "restarted";
  long victim_ = -1;
};

TEST_F(SelfRestart, EndsTheProcessAndStartsTheExecutableWithItsArguments) {
  ServiceManager manager(environment(false));
  ASSERT_TRUE(manager.schedule_self_restart({"ui", "--no-open", "--background", "--port", "8080"}));
  EXPECT_TRUE(test::eventually([&] { return restarted(); }, 10s));
  EXPECT_EQ(read_file(marker_), "ui --no-open --background --port 8080\n");
  EXPECT_FALSE(test::process_alive(static_cast<int>(victim_)));
}

TEST_F(SelfRestart, OfTheUnitsOwnProcessIsLeftToSystemdUnlessItRefuses) {
  // A unit cannot carry the fixture's quote; a dollar it can.
  move_executable_to("apps with $pace");
  // The script's systemctl is a stand-in on PATH that records its arguments and exits with the
  // status written beside it.
  fs::path bin = home_.path() / "bin";
  fs::path calls = home_.path() / "systemctl-calls";
  fs::path status = bin / "status";
  fs::create_directories(bin);
  {
    std::ofstream fake(bin / "systemctl");
    fake << "#!/bin/sh\necho \"$@\" >> " << platform::sh_quote(calls.string()) << "\nexit $(cat "
         << platform::sh_quote(status.string()) << ")\n";
  }
  fs::permissions(bin / "systemctl", fs::perms::owner_all);
  test::ScopedEnv path_env("PATH", bin.string() + ":" + get_env("PATH").value_or("/usr/bin:/bin"));
  ASSERT_TRUE(write_file_atomic(status, "0"));

  ServiceManager manager(environment(true));
  ASSERT_TRUE(manager.install_autostart_only(std::nullopt, std::nullopt));
  systemctl_.main_pid = std::to_string(victim_);
  ASSERT_TRUE(manager.schedule_self_restart(autostart_args()));
  EXPECT_TRUE(test::eventually([&] { return fs::exists(calls); }, 10s));
  EXPECT_EQ(read_file(calls), "--user restart --no-block vontari-ro-rirado.service\n");
  // Systemd ends the process itself; the script neither kills it nor starts a second runner.
  EXPECT_FALSE(test::eventually(
      [&] { return restarted() || !test::process_alive(static_cast<int>(victim_)); }, 1500ms));

  // When systemd refuses, the script restarts the runner itself.
  ASSERT_TRUE(write_file_atomic(status, "1"));
  ASSERT_TRUE(manager.schedule_self_restart(autostart_args()));
  EXPECT_TRUE(test::eventually([&] { return restarted(); }, 10s));
  EXPECT_EQ(read_file(marker_), "ui --no-open --background\n");
  EXPECT_FALSE(test::process_alive(static_cast<int>(victim_)));
}

}  // namespace
}  // namespace vrr::service
