#pragma once
// The dashboard's components for tests that do not replace them: the read-only checks
// (permissions, install guides) are the real ones; everything that would change the machine
// (MCP files, installs, autostart, updates, the working folder) does nothing or fails with a
// readable error, and the history is empty. Tests replace the members they watch.
//
// Defined here rather than in the fakes library, which links none of the modules these reach.

#include "service/permissions.hpp"
#include "util/runtime.hpp"
#include "web/dashboard_services.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace vrr::test {

// The error of a component that the stand-ins leave out.
inline Error stand_in_missing(std::string_view what) {
  return Error(std::string(what) + " is not available in this build yet");
}

inline web::DashboardServices stand_in_dashboard_services() {
  web::DashboardServices s;
  s.configure_all_mcp = [](std::string, std::string,
                           std::string) -> Task<std::vector<std::string>> {
    co_return std::vector<std::string>{};
  };
  s.install_ai_cli = [](std::string provider, Lang lang) -> Task<providers::CliInstallResult> {
    providers::CliInstallResult r;
    r.provider = provider;
    if (auto spec = providers::get_install_spec(provider)) {
      r.provider = spec->provider;
      r.binary = spec->binary;
      r.command = providers::guide_command_for_this_os(*spec);
      r.login_hint = spec->login_hint(lang);
    }
    r.message = std::string(tr(lang,
                               "Automatic CLI installation is not available in this build yet. "
                               "You can run the command manually in your terminal.",
                               "Otomatik CLI kurulumu bu sürümde henüz yok. Komutu terminalde "
                               "manuel çalıştırabilirsiniz."));
    co_return r;
  };
  s.install_guides_json = [](Lang lang) {
    return nlohmann::json(providers::install_guides_json(lang));
  };
  s.history = [](journal::HistoryQuery) -> Task<Result<std::vector<journal::HistoryItem>>> {
    co_return std::vector<journal::HistoryItem>{};
  };
  s.service_is_installed = []() -> Task<bool> { co_return false; };
  s.service_install = [](std::optional<std::string>, std::optional<std::string>) -> Task<Status> {
    co_return stand_in_missing("autostart service control");
  };
  s.service_uninstall = []() -> Task<Status> {
    co_return stand_in_missing("autostart service control");
  };
  s.schedule_self_restart = [](std::uint16_t) -> Task<Status> {
    co_return stand_in_missing("restarting the runner");
  };
  s.reveal_executable = []() -> Task<Result<std::string>> {
    co_return stand_in_missing("showing the executable in the file manager");
  };
  s.check_permissions = [](std::optional<std::string> workspace) {
    return run_blocking([workspace = std::move(workspace)] {
      return service::to_json(service::check_permissions(workspace));
    });
  };
  s.ensure_safe_process_cwd = [](const std::optional<std::string>&) {};
  s.check_for_update = [](std::string) -> Task<Result<std::optional<web::UpdateOffer>>> {
    co_return stand_in_missing("the update check");
  };
  s.update_in_place = [](std::string) -> Task<Result<std::string>> {
    co_return stand_in_missing("self-update");
  };
  return s;
}

}  // namespace vrr::test
