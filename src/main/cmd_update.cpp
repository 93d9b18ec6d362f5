// `update`: checks for a newer release and replaces the executable with it.

#include "main/cli.hpp"
#include "main/commands.hpp"
#include "main/update_texts.hpp"
#include "service/service_manager.hpp"
#include "updater/updater.hpp"
#include "util/version.hpp"

#include <iostream>

namespace vrr::app {

Task<Status> cmd_update(AppConfig config, UpdateOptions options) {
  const Lang l = config.resolved_language();
  std::cout << texts::update_heading(l, kProgramVersion) << std::flush;

  updater::Updater updater;
  if (options.url) {
    std::cout << texts::update_from_url(l) << std::flush;
    auto install =
        updater.update_in_place(*options.url, std::nullopt, updater::UpdateSource::Terminal);
    auto done = co_await std::move(install);
    co_return done;
  }

  auto check = updater.check_for_update(config.api_url);
  auto checked = co_await std::move(check);
  if (!checked) {
    std::cout << texts::update_check_failed(l, checked.error().message()) << std::flush;
    co_return Status{};
  }
  if (!*checked) {
    std::cout << texts::update_up_to_date(l) << std::flush;
    co_return Status{};
  }
  const updater::ReleaseInfo& release = **checked;
  std::cout << texts::update_available(l, release.version, release.changelog) << std::flush;

  if (options.check) {
    std::cout << texts::update_how_to(l) << std::flush;
    co_return Status{};
  }

  auto address = release.resolve_download_url();
  if (!address) {
    std::cout << texts::update_no_download(l) << std::flush;
    co_return Status{};
  }
  auto install = updater.update_in_place(*address, release.sha256);
  auto done = co_await std::move(install);
  if (!done) co_return done;

  service::ServiceManager manager;
  if (manager.is_installed()) {
    std::cout << texts::update_restarting_service(l) << std::flush;
    (void)manager.start_instance();
  }
  co_return Status{};
}

}  // namespace vrr::app
