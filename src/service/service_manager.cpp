#include "service/service_manager.hpp"

#include "config/app_config.hpp"
#include "platform/platform.hpp"
#include "service/autostart_text.hpp"
#include "service/service_texts.hpp"
#include "util/env.hpp"
#include "util/files.hpp"
#include "util/strings.hpp"

#include <iostream>
#include <thread>

namespace vrr::service {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kNoExecutable = "Mevcut çalıştırılabilir dosya yolu tespit edilemedi";

// Nothing means that systemctl could not be run or did not finish in 15 seconds. A non-zero exit
// code is still a result, left for the caller to judge.
std::optional<SystemctlOutput> run_real_systemctl(const std::vector<std::string>& args) {
  platform::ProgramRequest req;
  req.program = "systemctl";
  req.args = {"--user"};
  req.args.insert(req.args.end(), args.begin(), args.end());
  req.timeout = std::chrono::seconds(15);
  auto r = platform::run_program(req);
  if (!r || r->timed_out) return std::nullopt;
  return SystemctlOutput{r->exit_code, r->out};
}

}  // namespace

ServiceEnvironment ServiceEnvironment::system() {
  ServiceEnvironment env;
  env.executable_path = [] { return platform::executable_path(); };
  env.home = AppConfig::user_home_dir();
  auto xdg = get_env_trimmed("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as the base directory convention asks. With home
  // /home/u the fallback is /home/u/.config.
  env.config_home = xdg && fs::path(*xdg).is_absolute() ? fs::path(*xdg) : env.home / ".config";
  // Left empty when the program is not on the PATH; each systemctl call then yields nothing and
  // the manager works with the desktop entry and plain processes alone.
  if (platform::find_on_path("systemctl")) env.systemctl = run_real_systemctl;
  env.instance_args = autostart_args();
  env.self_pid = platform::process_id();
  env.lang = [] { return AppConfig::load().resolved_language(); };
  env.out = &std::cout;
  return env;
}

ServiceManager::ServiceManager() : ServiceManager(ServiceEnvironment::system()) {}
ServiceManager::ServiceManager(ServiceEnvironment env) : env_(std::move(env)) {
  // out() dereferences the pointer without a check, so it must never stay null.
  if (env_.out == nullptr) env_.out = &std::cout;
}

Lang ServiceManager::lang() const {
  // Asked anew on each call, so a language changed in the settings shows in the next message.
  // English is used when no function is set.
  return env_.lang ? env_.lang() : Lang::En;
}

std::ostream& ServiceManager::out() const {
  return *env_.out;
}

fs::path ServiceManager::autostart_entry_path() const {
  return env_.config_home / "autostart" / kAutostartFileName;
}

fs::path ServiceManager::unit_path() const {
  return env_.config_home / "systemd" / "user" / kUnitName;
}

fs::path ServiceManager::log_dir() const {
  return env_.home / ".vontari";
}

// An empty result covers a missing systemctl, a failed launch and a timeout alike, so callers test
// the result before its exit code.
std::optional<SystemctlOutput> ServiceManager::systemctl(
    const std::vector<std::string>& args) const {
  if (!env_.systemctl) return std::nullopt;
  return env_.systemctl(args);
}

bool ServiceManager::systemd_answers() const {
  // This needs a reply from the user's systemd instance, so it also tells apart a machine where
  // the program exists but no user instance runs.
  auto r = systemctl({"show-environment"});
  return r && r->exit_code == 0;
}

bool ServiceManager::unit_installed() const {
  std::error_code ec;
  // Looks at the file alone; whether the unit is enabled or running is not considered. A leftover
  // file would therefore count as an installed unit.
  return fs::exists(unit_path(), ec);
}

bool ServiceManager::runs_as_unit() const {
  if (!unit_installed()) return false;
  auto main_pid = systemctl({"show", "--property=MainPID", "--value", std::string(kUnitName)});
  return main_pid && main_pid->exit_code == 0 &&
         trim(main_pid->out) == std::to_string(env_.self_pid);
}

// ---- install / uninstall --------------------------------------------------------------------

Status ServiceManager::install(const std::optional<std::string>& provider,
                               const std::optional<std::string>& model) {
  return install_with_mode(provider, model, true);
}

Status ServiceManager::install_autostart_only(const std::optional<std::string>& provider,
                                              const std::optional<std::string>& model) {
  return install_with_mode(provider, model, false);
}

Status ServiceManager::install_with_mode(const std::optional<std::string>& provider,
                                         const std::optional<std::string>& model, bool start_now) {
  auto exe = env_.executable_path ? env_.executable_path() : std::nullopt;
  if (!exe) return Error(std::string(kNoExecutable));
  if (provider) (void)AppConfig::save_provider(*provider);
  if (model) (void)AppConfig::save_model(model);

  const Lang l = lang();
  out() << texts::install_heading(l);

  (void)create_private_dirs(log_dir());
  bool with_unit = false;
  std::optional<std::string> unit_problem;
  const std::optional<std::string> unit_text = systemd_unit(*exe, log_dir());
  const bool systemd = systemd_answers();
  if (systemd && !unit_text) {
    unit_problem = texts::unit_path_unusable(l, exe->string());
    // A unit from an earlier install would start beside the desktop entry.
    std::error_code ec;
    if (fs::exists(unit_path(), ec)) {
      (void)systemctl({"disable", std::string(kUnitName)});
      fs::remove(unit_path(), ec);
      (void)systemctl({"daemon-reload"});
    }
  } else if (systemd) {
    if (auto written = write_file_atomic(unit_path(), *unit_text); !written) {
      unit_problem = written.error().full_text();
    } else {
      auto reload = systemctl({"daemon-reload"});
      auto enable = systemctl({"enable", std::string(kUnitName)});
      if (enable && enable->exit_code == 0) {
        with_unit = true;
      } else {
        unit_problem = "systemctl --user enable " + std::string(kUnitName) + " failed";
        std::error_code ec;
        fs::remove(unit_path(), ec);
        (void)systemctl({"daemon-reload"});
      }
      (void)reload;
    }
  }

  if (auto written = write_file_atomic(autostart_entry_path(), desktop_entry(*exe, with_unit));
      !written) {
    return std::move(written).error().context("Otomatik başlatma kaydı yazılamadı");
  }
  cleanup_legacy_autostart();

  texts::InstallView report{autostart_entry_path().string(),
                            desktop_exec_command(*exe, autostart_args()), std::nullopt,
                            unit_problem};
  if (with_unit) report.unit_path = unit_path().string();
  out() << texts::install_report(l, report);
  out().flush();

  if (start_now) return start_instance();
  return {};
}

Status ServiceManager::uninstall() {
  return uninstall_with_mode(true);
}

Status ServiceManager::uninstall_autostart_only() {
  return uninstall_with_mode(false);
}

Status ServiceManager::uninstall_with_mode(bool stop_now) {
  const Lang l = lang();
  out() << texts::removal_heading(l);

  std::error_code ec;
  if (fs::exists(unit_path(), ec)) {
    // Disabled before the file goes, so systemd drops its links to it.
    (void)systemctl({"disable", std::string(kUnitName)});
    if (!fs::remove(unit_path(), ec) && ec) {
      return Error::from(ec).context("systemd kullanıcı servisi silinemedi");
    }
    (void)systemctl({"daemon-reload"});
    out() << texts::unit_removed(l, unit_path().string());
  }
  ec.clear();
  if (fs::remove(autostart_entry_path(), ec)) {
    out() << texts::entry_removed(l, autostart_entry_path().string());
  } else if (ec && ec != std::errc::no_such_file_or_directory) {
    return Error::from(ec).context("Otomatik başlatma kaydı silinemedi");
  }
  cleanup_legacy_autostart();
  out().flush();

  if (stop_now) (void)stop_instances();
  out() << texts::service_removed(l);
  out().flush();
  return {};
}

bool ServiceManager::is_installed() const {
  std::error_code ec;
  // Either file is enough, so an install without systemd counts as installed too.
  return fs::exists(autostart_entry_path(), ec) || fs::exists(unit_path(), ec);
}

std::optional<std::string> ServiceManager::read_autostart_entry() const {
  // The desktop entry has priority. If it is missing or has no usable Exec value, the unit's
  // ExecStart is taken instead. Both come back with their format's quoting, fit for display rather
  // than for running.
  if (auto text = read_file(autostart_entry_path())) {
    if (auto exec = desktop_entry_exec(*text)) return exec;
  }
  if (auto text = read_file(unit_path())) return systemd_unit_exec(*text);
  return std::nullopt;
}

bool ServiceManager::cleanup_legacy_autostart() {
  return false;
}

// ---- status ---------------------------------------------------------------------------------

std::vector<platform::ProcessInfo> ServiceManager::running_instances() const {
  auto exe = env_.executable_path ? env_.executable_path() : std::nullopt;
  if (!exe) return {};
  // The search goes by file name, so /opt/app/runner looks for "runner". This process can be among
  // the results, which is why callers compare each pid with self_pid.
  return platform::find_user_processes(exe->filename().string());
}

std::vector<platform::ProcessInfo> ServiceManager::other_instances() const {
  auto all = running_instances();
  std::erase_if(all, [&](const platform::ProcessInfo& p) { return p.pid == env_.self_pid; });
  return all;
}

Status ServiceManager::status() {
  const Lang l = lang();
  texts::StatusView view;
  view.installed = is_installed();
  if (view.installed) {
    view.command = read_autostart_entry();
    std::error_code ec;
    if (fs::exists(autostart_entry_path(), ec)) view.entry_path = autostart_entry_path().string();
    if (unit_installed()) {
      view.unit_path = unit_path().string();
      auto enabled = systemctl({"is-enabled", std::string(kUnitName)});
      auto active = systemctl({"is-active", std::string(kUnitName)});
      if (enabled) view.unit_state += trim(enabled->out);
      if (active) {
        view.unit_state += (view.unit_state.empty() ? "" : ", ") + std::string(trim(active->out));
      }
    }
  }
  // The process asking is not the background instance it asks about.
  for (const auto& p : running_instances()) view.running = view.running || p.pid != env_.self_pid;
  out() << texts::service_status(l, view);
  out().flush();
  return {};
}

// ---- stop / start ---------------------------------------------------------------------------

bool ServiceManager::stop_other_instances() {
  bool stopped = false;
  if (unit_installed()) {
    // A unit instance killed after the grace period would count as crashed and come back;
    // systemd stops it for good. Never when this process is the unit's own.
    auto main_pid = systemctl({"show", "--property=MainPID", "--value", std::string(kUnitName)});
    std::string pid_text = main_pid ? std::string(trim(main_pid->out)) : "";
    if (main_pid && main_pid->exit_code == 0 && pid_text != std::to_string(env_.self_pid)) {
      bool was_running = !pid_text.empty() && pid_text != "0";
      auto stop = systemctl({"stop", std::string(kUnitName)});
      stopped = was_running && stop && stop->exit_code == 0;
    }
  }
  std::vector<long> others;
  for (const auto& p : other_instances()) others.push_back(p.pid);
  if (platform::end_processes(others, env_.stop_grace) > 0) stopped = true;
  return stopped;
}

Status ServiceManager::stop_instances() {
  stop_other_instances();
  out() << texts::instances_stopped(lang());
  out().flush();
  return {};
}

Status ServiceManager::start_instance() {
  // The dashboard a user reaches on a port of their choosing stays there.
  std::optional<std::string> port;
  for (const auto& p : other_instances()) {
    if (auto asked = dashboard_port(p.args)) port = asked;
  }
  if (stop_other_instances()) std::this_thread::sleep_for(std::chrono::milliseconds(350));
  auto exe = env_.executable_path ? env_.executable_path() : std::nullopt;
  if (!exe) return Error(std::string(kNoExecutable));

  bool started = false;
  if (unit_installed()) {
    auto r = systemctl({"start", std::string(kUnitName)});
    started = r && r->exit_code == 0;
  }
  if (!started) {
    (void)create_private_dirs(log_dir());
    platform::DetachedLaunch launch;
    launch.program = exe->string();
    launch.args = with_dashboard_port(env_.instance_args, port);
    launch.stdout_file = log_dir() / "bridge.out.log";
    launch.stderr_file = log_dir() / "bridge.err.log";
    launch.cwd = env_.home;
    auto pid = platform::launch_detached(launch);
    if (!pid) return std::move(pid).error().context("Vontari RO Rirado arka planda başlatılamadı");
  }
  out() << texts::instance_started(lang());
  out().flush();
  return {};
}

Status ServiceManager::start() {
  out() << texts::service_starting(lang());
  out().flush();
  return start_instance();
}

Status ServiceManager::stop() {
  out() << texts::service_stopping(lang());
  out().flush();
  return stop_instances();
}

Status ServiceManager::restart() {
  // No separate stop is needed, since start_instance ends the other instances before it launches.
  return start_instance();
}

// ---- restart after an update, reveal --------------------------------------------------------

Status ServiceManager::schedule_self_restart(const std::vector<std::string>& args) {
  auto exe = env_.executable_path ? env_.executable_path() : std::nullopt;
  if (!exe) return Error("Çalıştırılabilir dosya bulunamadı");
  // Under systemd this script lives in the unit and ends with it: only systemd itself can
  // bring the unit back.
  std::optional<std::string_view> unit;
  if (runs_as_unit()) unit = kUnitName;
  (void)create_private_dirs(log_dir());
  platform::DetachedLaunch launch;
  launch.program = "sh";
  launch.args = {"-c", restart_script(env_.self_pid, *exe, args, unit)};
  launch.stdout_file = log_dir() / "bridge.out.log";
  launch.stderr_file = log_dir() / "bridge.err.log";
  launch.cwd = env_.home;
  auto pid = platform::launch_detached(launch);
  if (!pid) return std::move(pid).error().context("Vontari RO Rirado yeniden başlatılamadı");
  return {};
}

Result<std::string> ServiceManager::reveal_executable() {
  auto exe = env_.executable_path ? env_.executable_path() : std::nullopt;
  if (!exe) return Error("Çalıştırılabilir dosya yolu alınamadı");
  platform::DetachedLaunch launch;
  launch.program = "xdg-open";
  // Opens the folder that holds the executable, not the file itself, which xdg-open would try to
  // open as a document. The full path is returned to the caller.
  launch.args = {exe->parent_path().string()};
  auto pid = platform::launch_detached(launch);
  if (!pid) return std::move(pid).error().context("Dosya yöneticisi açılamadı");
  return exe->string();
}

}  // namespace vrr::service
