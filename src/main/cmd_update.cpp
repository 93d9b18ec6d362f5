// `update`: checks for a newer release and replaces the executable with it.

#include "i18n/style.hpp"
#include "lib_src/fmt.hpp"
#include "main/cli.hpp"
#include "main/commands.hpp"
#include "service/service_manager.hpp"
#include "updater/updater.hpp"
#include "util/version.hpp"

#include <iostream>

namespace vrr::app {

Task<Status> cmd_update(AppConfig config, UpdateOptions options) {
  using style::Color;
  const Lang l = config.resolved_language();
  std::cout << style::paint(tr(l, "🔄 Vontari RO Rirado Update Check",
                               "🔄 Vontari RO Rirado Güncelleme Kontrolü"),
                            Color::Cyan, true)
            << "\n";
  std::cout << fmt::format("  {}: v{}\n", tr(l, "Current Version", "Mevcut Sürüm"),
                           style::bold(kProgramVersion))
            << std::flush;

  updater::Updater updater;
  if (options.url) {
    std::cout << tr(l, "Updating directly from the specified URL...",
                    "Belirtilen URL'den doğrudan güncelleme yapılıyor...")
              << std::endl;
    auto install =
        updater.update_in_place(*options.url, std::nullopt, updater::UpdateSource::Terminal);
    auto done = co_await std::move(install);
    co_return done;
  }

  auto check = updater.check_for_update(config.api_url);
  auto checked = co_await std::move(check);
  if (!checked) {
    std::cout << fmt::format("  {} {}: {}\n", style::yellow("⚠️"),
                             tr(l, "Update check failed", "Güncelleme kontrolü yapılamadı"),
                             checked.error().message())
              << std::flush;
    co_return Status{};
  }
  if (!*checked) {
    std::cout << fmt::format("  {}\n",
                             style::paint(tr(l, "✅ Vontari RO Rirado is already up to date.",
                                             "✅ Vontari RO Rirado zaten en güncel sürümde."),
                                          Color::Green, true))
              << std::flush;
    co_return Status{};
  }
  const updater::ReleaseInfo& release = **checked;
  std::cout << fmt::format("  {} {}: {}\n", style::green("✨"),
                           tr(l, "New version available", "Yeni sürüm mevcut"),
                           style::paint(release.version, Color::Green, true));
  if (release.changelog) {
    std::cout << fmt::format("  {}: {}\n", tr(l, "Changelog", "Değişiklikler"), *release.changelog);
  }
  std::cout << std::flush;

  if (options.check) {
    std::cout << fmt::format("\n{}: {}\n", tr(l, "To update run", "Güncellemek için"),
                             style::bold("vontari-ro-rirado update"))
              << std::flush;
    co_return Status{};
  }

  auto address = release.resolve_download_url();
  if (!address) {
    std::cout << style::yellow(tr(l, "Download URL not found.", "İndirme bağlantısı bulunamadı."))
              << std::endl;
    co_return Status{};
  }
  auto install = updater.update_in_place(*address, release.sha256);
  auto done = co_await std::move(install);
  if (!done) co_return done;

  service::ServiceManager manager;
  if (manager.is_installed()) {
    std::cout << fmt::format(
                     "  {}\n",
                     style::cyan(tr(l, "🔄 Restarting background service with the new version...",
                                    "🔄 Arka plan servisi yeni sürümle yeniden başlatılıyor...")))
              << std::flush;
    (void)manager.start_instance();
  }
  co_return Status{};
}

}  // namespace vrr::app
