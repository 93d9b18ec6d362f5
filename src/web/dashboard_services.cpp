/*
 * Gives each dashboard service a default that can be called, because calling an empty
 * std::function throws. The defaults either answer with an empty result, return an error that
 * names what is unavailable, or do the real work where the code they need is at hand, as for the
 * install guides and the permission check. The program can then replace members one by one on the
 * returned value.
 */
#include "web/dashboard_services.hpp"

#include "service/permissions.hpp"
#include "util/runtime.hpp"

#include <nlohmann/json.hpp>

namespace vrr::web {

namespace {

// The argument becomes the start of the sentence: "self-update" gives "self-update is not
// available in this build yet".
Error missing(std::string_view what) {
  return Error(std::string(what) + " is not available in this build yet");
}

}  // namespace

DashboardServices DashboardServices::defaults() {
  DashboardServices s;
  s.configure_all_mcp = [](std::string, std::string,
                           std::string) -> Task<std::vector<std::string>> {
    co_return std::vector<std::string>{};
  };
  // Runs no installer. For a provider with a recipe the answer carries the command to run by hand
  // and the login hint; for another it holds just the name as given and the message.
  s.install_ai_cli = [](std::string provider, Lang lang) -> Task<providers::CliInstallResult> {
    providers::CliInstallResult r;
    r.provider = provider;
    if (auto spec = providers::get_install_spec(provider)) {
      // The recipe's own name replaces the one that was asked for.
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
  // An empty list counts as success, so the caller sees a history without messages and not an
  // error.
  s.history = [](journal::HistoryQuery) -> Task<Result<std::vector<journal::HistoryItem>>> {
    co_return std::vector<journal::HistoryItem>{};
  };
  s.service_is_installed = []() -> Task<bool> { co_return false; };
  s.service_install = [](std::optional<std::string>, std::optional<std::string>) -> Task<Status> {
    co_return missing("autostart service control");
  };
  s.service_uninstall = []() -> Task<Status> { co_return missing("autostart service control"); };
  s.schedule_self_restart = [](std::uint16_t) -> Task<Status> {
    co_return missing("restarting the runner");
  };
  s.reveal_executable = []() -> Task<Result<std::string>> {
    co_return missing("showing the executable in the file manager");
  };
  // The check goes through run_blocking to keep it off the event loop. The workspace is moved into
  // the inner closure, which therefore owns it for as long as the check runs.
  s.check_permissions = [](std::optional<std::string> workspace) {
    return run_blocking([workspace = std::move(workspace)] {
      return service::to_json(service::check_permissions(workspace));
    });
  };
  s.ensure_safe_process_cwd = [](const std::optional<std::string>&) {};
  s.check_for_update = [](std::string) -> Task<Result<std::optional<UpdateOffer>>> {
    co_return missing("the update check");
  };
  s.update_in_place = [](std::string) -> Task<Result<std::string>> {
    co_return missing("self-update");
  };
  return s;
}

}  // namespace vrr::web
