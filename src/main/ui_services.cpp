#include "main/ui_command.hpp"

#include "mcp/configure.hpp"
#include "providers/installer.hpp"
#include "service/autostart_text.hpp"
#include "service/permissions.hpp"
#include "service/service_manager.hpp"
#include "updater/updater.hpp"
#include "util/runtime.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <mutex>

namespace vrr::app {

namespace {

// The strings are taken by value so that they live in the coroutine's own frame and do not depend
// on the caller's copies.
Task<std::vector<std::string>> configure_mcp(std::string api_key, std::string api_secret,
                                             std::string api_url) {
  co_return mcp::configure_all_mcp(api_key, api_secret, api_url);
}

// The dashboard installs by download address only; the version and checksum that go with the
// address come from the check that offered it.
struct OfferedReleases {
  // Guards the map, as a check and an install may overlap.
  std::mutex mutex;
  std::map<std::string, updater::ReleaseInfo> by_address;
};

Task<Result<std::optional<web::UpdateOffer>>> check_for_update(
    std::shared_ptr<OfferedReleases> offered, std::string api_url) {
  updater::Updater updater;
  auto check = updater.check_for_update(std::move(api_url));
  auto checked = co_await std::move(check);
  // There are three outcomes: an error, success with an empty optional when there is no release to
  // offer, and success with an offer.
  if (!checked) co_return std::move(checked).error();
  if (!*checked) co_return std::optional<web::UpdateOffer>();
  const updater::ReleaseInfo& release = **checked;
  web::UpdateOffer offer{release.version, release.changelog, release.resolve_download_url()};
  // A release without a download address is still offered but not recorded, since there is no key
  // to look it up by. Offering the same address again overwrites the older record.
  if (offer.download_url) {
    std::lock_guard lock(offered->mutex);
    offered->by_address[*offer.download_url] = release;
  }
  co_return std::optional<web::UpdateOffer>(std::move(offer));
}

Task<Result<std::string>> update_in_place(std::shared_ptr<OfferedReleases> offered,
                                          std::string address) {
  // The record is copied out so that the lock is released before the install is awaited. Holding
  // the mutex across a suspension could block other coroutines, or unlock it on a different
  // thread.
  std::optional<updater::ReleaseInfo> release;
  {
    std::lock_guard lock(offered->mutex);
    if (auto it = offered->by_address.find(address); it != offered->by_address.end()) {
      release = it->second;
    }
  }
  updater::Updater updater;
  auto install =
      updater.update_in_place(address, release ? release->sha256 : std::optional<std::string>());
  auto done = co_await std::move(install);
  if (!done) co_return std::move(done).error();
  co_return release ? release->version : std::string("?");
}

}  // namespace

web::DashboardServices wired_dashboard_services() {
  web::DashboardServices services;
  // The service operations and the permission check read and write files and run system
  // tools: off the I/O threads.
  services.service_is_installed = [] {
    return run_blocking([] { return service::ServiceManager().is_installed(); });
  };
  services.service_install = [](std::optional<std::string> provider,
                                std::optional<std::string> model) {
    return run_blocking([provider = std::move(provider), model = std::move(model)] {
      return service::ServiceManager().install_with_mode(provider, model, false);
    });
  };
  services.service_uninstall = [] {
    return run_blocking([] { return service::ServiceManager().uninstall_with_mode(false); });
  };
  services.schedule_self_restart = [](std::uint16_t port) {
    return run_blocking([port] {
      return service::ServiceManager().schedule_self_restart(
          service::with_dashboard_port(service::autostart_args(), std::to_string(port)));
    });
  };
  services.reveal_executable = [] {
    return run_blocking([] { return service::ServiceManager().reveal_executable(); });
  };
  services.check_permissions = [](std::optional<std::string> workspace) {
    return run_blocking([workspace = std::move(workspace)] {
      return service::to_json(service::check_permissions(workspace));
    });
  };
  services.ensure_safe_process_cwd = [](const std::optional<std::string>& workspace) {
    service::ensure_safe_process_cwd(workspace);
  };
  services.configure_all_mcp = configure_mcp;
  services.install_ai_cli = [](std::string provider, Lang lang) {
    return providers::install_ai_cli(std::move(provider), lang);
  };
  services.install_guides_json = [](Lang lang) {
    return nlohmann::json(providers::install_guides_json(lang));
  };
  auto offered = std::make_shared<OfferedReleases>();
  services.check_for_update = [offered](std::string api_url) {
    return check_for_update(offered, std::move(api_url));
  };
  services.update_in_place = [offered](std::string address) {
    return update_in_place(offered, std::move(address));
  };
  // No journal, no history; run_ui hands over the journal's when it opens one.
  services.history = [](journal::HistoryQuery) -> Task<Result<std::vector<journal::HistoryItem>>> {
    co_return std::vector<journal::HistoryItem>{};
  };
  return services;
}

}  // namespace vrr::app
