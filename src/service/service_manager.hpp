#pragma once
// The runner as a per-user background program on Linux: a desktop autostart entry, plus a
// systemd user unit when a user systemd instance answers; finding, stopping and starting
// instances; restarting after an update; showing the executable.
//
// Everything the operations touch on the system comes through ServiceEnvironment, so tests
// run them against a temporary home folder, a copy of the executable and a stand-in systemctl.

#include "i18n/lang.hpp"
#include "platform/processes.hpp"
#include "util/error.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace vrr::service {

struct SystemctlOutput {
  int exit_code = -1;
  std::string out;
};

// Runs `systemctl --user` with the arguments; nothing when systemctl cannot be run at all.
using SystemctlRunner =
    std::function<std::optional<SystemctlOutput>(const std::vector<std::string>& args)>;

struct ServiceEnvironment {
  // The executable that autostart runs and whose file name identifies instances.
  std::function<std::optional<std::filesystem::path>()> executable_path;
  std::filesystem::path home;         // the user's home folder
  std::filesystem::path config_home;  // XDG_CONFIG_HOME, else ~/.config
  SystemctlRunner systemctl;          // empty: no systemd
  // The arguments of an instance started by `start`.
  std::vector<std::string> instance_args;
  // How long stopped instances get to end before they are killed.
  std::chrono::milliseconds stop_grace{5000};
  long self_pid = 0;
  std::function<Lang()> lang;   // the language of printed messages
  std::ostream* out = nullptr;  // where reports go

  // The real system: this executable, HOME, the real systemctl, standard output, and the
  // language of a freshly loaded configuration.
  static ServiceEnvironment system();
};

class ServiceManager {
 public:
  ServiceManager();
  explicit ServiceManager(ServiceEnvironment env);

  // Autostart registration (terminal: install / uninstall; dashboard: the *_with_mode forms
  // with start-now / stop-now false).
  Status install(const std::optional<std::string>& provider,
                 const std::optional<std::string>& model);
  Status install_autostart_only(const std::optional<std::string>& provider,
                                const std::optional<std::string>& model);
  Status install_with_mode(const std::optional<std::string>& provider,
                           const std::optional<std::string>& model, bool start_now);
  Status uninstall();
  Status uninstall_autostart_only();
  Status uninstall_with_mode(bool stop_now);

  // Either mechanism is in place.
  bool is_installed() const;
  // The command the autostart entry runs (its Exec value), else the unit's ExecStart.
  std::optional<std::string> read_autostart_entry() const;

  // Terminal reports and actions.
  Status status();
  Status start();
  Status stop();
  Status restart();

  // Stops other instances, then starts one in the background (through the systemd unit when
  // it is installed, else detached, on the dashboard port of the instance it replaces).
  Status start_instance();
  // Stops other instances and says so.
  Status stop_instances();
  // Ends every other instance of this user (never this process); true when one was running.
  bool stop_other_instances();
  // The instances running now (this process included when it is one).
  std::vector<platform::ProcessInfo> running_instances() const;

  // Older registration methods exist only on Windows: nothing to clean here.
  bool cleanup_legacy_autostart();

  // Starts a detached `sh` that, in about 800 ms, restarts the runner: through systemd when
  // this process is the user unit's own, else by ending this process and starting the
  // executable with `args`.
  Status schedule_self_restart(const std::vector<std::string>& args);
  // Opens the executable's folder in the file manager; the executable's path.
  Result<std::string> reveal_executable();

  std::filesystem::path autostart_entry_path() const;
  std::filesystem::path unit_path() const;
  std::filesystem::path log_dir() const;

 private:
  bool systemd_answers() const;
  std::optional<SystemctlOutput> systemctl(const std::vector<std::string>& args) const;
  bool unit_installed() const;
  // The unit is installed and this process is its main process.
  bool runs_as_unit() const;
  std::vector<platform::ProcessInfo> other_instances() const;
  Lang lang() const;
  std::ostream& out() const;

  ServiceEnvironment env_;
};

}  // namespace vrr::service
