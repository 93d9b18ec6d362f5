#include "web/dashboard_services.hpp"

#include "config/app_config.hpp"
#include "platform/platform.hpp"
#include "providers/installer_spec.hpp"
#include "service/workspace_check.hpp"
#include "util/version.hpp"

#include <filesystem>

namespace vrr::web {

namespace {

Error missing(std::string_view what) {
  return Error(std::string(what) + " is not available in this build yet");
}

nlohmann::json workspace_status_json(const service::WorkspaceCheckStatus& s) {
  nlohmann::json j;
  j["path"] = s.path;
  j["exists"] = s.exists;
  j["is_dir"] = s.is_dir;
  j["readable"] = s.readable;
  j["permission_denied"] = s.permission_denied;
  j["error"] = s.error ? nlohmann::json(*s.error) : nlohmann::json(nullptr);
  return j;
}

}  // namespace

DashboardServices DashboardServices::defaults() {
  DashboardServices s;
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
    nlohmann::json guides = nlohmann::json::object();
    for (const auto& spec : providers::all_install_specs()) {
      guides[spec.provider] = {{"binary", spec.binary},
                               {"display_name", spec.label},
                               {"command", providers::guide_command_for_this_os(spec)},
                               {"login_hint", spec.login_hint(lang)},
                               {"docs_url", spec.docs_url}};
    }
    return guides;
  };
  s.service_is_installed = []() -> Task<bool> { co_return false; };
  s.service_install = [](std::optional<std::string>, std::optional<std::string>) -> Task<Status> {
    co_return missing("autostart service control");
  };
  s.service_uninstall = []() -> Task<Status> { co_return missing("autostart service control"); };
  s.schedule_self_restart = []() -> Task<Status> { co_return missing("restarting the runner"); };
  s.reveal_executable = []() -> Task<Result<std::string>> {
    co_return missing("showing the executable in the file manager");
  };
  s.check_permissions = [](std::optional<std::string> workspace) -> Task<nlohmann::json> {
    nlohmann::json j;
    j["os"] = std::string(kPlatformName);
    auto exe = platform::executable_path();
    j["executable_path"] = exe ? exe->string() : "";
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    j["current_working_dir"] = ec ? "<unavailable: " + ec.message() + ">" : cwd.string();
    nlohmann::json blocked = nlohmann::json::array();
    bool ok = true;
    j["workspace_status"] = nullptr;
    std::optional<std::string> folder;
    if (workspace) folder = AppConfig::normalize_workspace_path(*workspace);
    if (folder) {
      auto status = service::check_workspace_path(*folder);
      if (status.permission_denied) blocked.push_back(status.path);
      if (status.error) ok = false;
      j["workspace_status"] = workspace_status_json(status);
    }
    if (!blocked.empty()) ok = false;
    j["blocked_paths"] = blocked;
    j["ok"] = ok;
    j["is_macos_tcc_issue"] = false;
    co_return j;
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
