/*
 * Carries out the update, autostart and system actions on an Updater and a ServiceManager and
 * describes each result as a plain JSON object. Calls to the manager go through run_blocking and
 * are awaited before the next step, so a state query sees the effect of the action before it.
 * Errors do not leave as such: they become an "error" text, with a translated lead in most cases.
 * The updater and manager are held by reference across awaits and must outlive the returned task.
 */
#include "web/api_system_update.hpp"

#include "util/runtime.hpp"

namespace vrr::web {

using nlohmann::json;

namespace {

json failure(std::string error) {
  return json{{"success", false}, {"error", std::move(error)}};
}

}  // namespace

// api_url is taken by value, so the task owns it however long it is suspended. The running version
// is part of each of the three possible replies.
Task<json> update_check_reply(updater::Updater& updater, std::string api_url) {
  const std::string current(updater::kCurrentVersion);
  auto check = updater.check_for_update(std::move(api_url));
  auto checked = co_await std::move(check);
  // First the failed check, then the check that found nothing newer; only after both may the
  // release be dereferenced twice.
  if (!checked) {
    co_return json{{"update_available", false},
                   {"current_version", current},
                   {"error", checked.error().full_text()}};
  }
  if (!*checked) co_return json{{"update_available", false}, {"current_version", current}};
  // A reference is enough, because nothing is awaited after this and checked lives until the reply
  // is built.
  const auto& release = **checked;
  // There may be no file for this platform. The update is then still announced, with null as its
  // address.
  auto url = release.resolve_download_url();
  co_return json{{"update_available", true},
                 {"current_version", current},
                 {"latest_version", release.version},
                 {"changelog", release.changelog ? json(*release.changelog) : json(nullptr)},
                 {"download_url", url ? json(*url) : json(nullptr)}};
}

// Checks for a release, installs it and then schedules a restart, in that order. Each failure
// before the restart ends the task with an error, so no restart is scheduled unless the
// installation succeeded.
Task<json> update_apply_reply(updater::Updater& updater, service::ServiceManager& manager,
                              std::string api_url, Lang lang) {
  auto check = updater.check_for_update(std::move(api_url));
  auto checked = co_await std::move(check);
  if (!checked) {
    co_return failure(
        std::string(tr(lang, "Could not check for updates", "Güncelleme kontrol edilemedi")) +
        ": " + checked.error().full_text());
  }
  // Nothing to install is a success with a message, not an error, and it carries no version or
  // restart member.
  if (!*checked) {
    co_return json{{"success", true},
                   {"message", tr(lang, "Vontari RO Rirado is already up to date.",
                                  "Vontari RO Rirado zaten en güncel sürümde.")}};
  }
  // An own copy of the release: its address, checksum and version are needed across the two awaits
  // that follow.
  const updater::ReleaseInfo release = **checked;
  auto address = release.resolve_download_url();
  // Ends here before anything is downloaded or replaced.
  if (!address) {
    co_return failure(std::string(tr(lang, "No download URL found for this platform.",
                                     "Bu platform için indirme adresi bulunamadı.")));
  }
  // Address and checksum come from the same release, so they belong to the same download; do not
  // take one of them from elsewhere.
  auto install = updater.update_in_place(*address, release.sha256);
  auto installed = co_await std::move(install);
  if (!installed) {
    co_return failure(std::string(tr(lang, "Update failed", "Güncelleme uygulanamadı")) + ": " +
                      installed.error().full_text());
  }
  // The lambda refers to manager, which is fine only because the job is awaited here while the
  // caller keeps manager alive.
  auto restart = run_blocking([&manager] { return manager.schedule_self_restart(); });
  auto scheduled = co_await std::move(restart);
  // The new version is installed at this point, so a failed scheduling keeps "success" true and
  // only asks the user to restart by hand.
  const bool restarting = scheduled.ok();
  // For version "1.4.0" this gives "v1.4.0", and the translated texts begin with a blank to join
  // on. The "version" member below stays without the "v".
  const std::string v = "v" + release.version;
  std::string message =
      restarting ? v + std::string(tr(lang,
                                      " downloaded and installed. Restarting RO Rirado "
                                      "automatically...",
                                      " indirildi ve kuruldu. RO Rirado otomatik olarak yeniden "
                                      "başlatılıyor..."))
                 : v + std::string(tr(lang,
                                      " downloaded and installed. Restart RO Rirado to apply the "
                                      "update.",
                                      " indirildi ve kuruldu. Değişikliğin aktif olması için RO "
                                      "Rirado'ı yeniden başlatın."));
  co_return json{{"success", true},
                 {"version", release.version},
                 {"restarting", restarting},
                 {"message", std::move(message)}};
}

Task<json> service_status_reply(service::ServiceManager& manager) {
  // The query is made afresh for each request; no result is kept between calls.
  auto ask = run_blocking([&manager] { return manager.is_installed(); });
  bool installed = co_await std::move(ask);
  co_return json{{"installed", installed}};
}

Task<json> service_install_reply(service::ServiceManager& manager,
                                 std::optional<std::string> provider,
                                 std::optional<std::string> model, Lang lang) {
  // provider and model are captured as copies, so the job owns them; either may be empty and is
  // passed on that way.
  auto install = run_blocking(
      [&manager, provider, model] { return manager.install_with_mode(provider, model, false); });
  auto done = co_await std::move(install);
  // Created only after the installation has been awaited, since an earlier query could still see
  // the old state. It runs after a failure too, so both replies carry the real `installed`.
  auto ask = run_blocking([&manager] { return manager.is_installed(); });
  bool installed = co_await std::move(ask);
  if (!done) {
    co_return json{
        {"success", false},
        {"installed", installed},
        {"error", std::string(tr(lang, "Failed to install service", "Servis kurulamadı")) + ": " +
                      done.error().full_text()}};
  }
  co_return json{
      {"success", true},
      {"installed", installed},
      {"message", tr(lang,
                     "Autostart service installed. Vontari RO Rirado will start automatically in "
                     "the background on boot.",
                     "Otomatik başlangıç servisi kuruldu. Bilgisayar açıldığında Vontari RO "
                     "Rirado arka planda başlayacak.")}};
}

Task<json> service_uninstall_reply(service::ServiceManager& manager, Lang lang) {
  auto remove = run_blocking([&manager] { return manager.uninstall_with_mode(false); });
  auto done = co_await std::move(remove);
  // A failed removal can leave the service in place, so the state is asked for instead of being
  // set to false.
  auto ask = run_blocking([&manager] { return manager.is_installed(); });
  bool installed = co_await std::move(ask);
  if (!done) {
    co_return json{
        {"success", false},
        {"installed", installed},
        {"error", std::string(tr(lang, "Failed to remove service", "Servis kaldırılamadı")) + ": " +
                      done.error().full_text()}};
  }
  co_return json{{"success", true},
                 {"installed", installed},
                 {"message", tr(lang, "Autostart service removed.",
                                "Otomatik başlangıç servisi kaldırıldı.")}};
}

Task<json> service_restart_reply(service::ServiceManager& manager, Lang lang) {
  auto restart = run_blocking([&manager] { return manager.schedule_self_restart(); });
  auto done = co_await std::move(restart);
  // `restarting` follows the outcome of the scheduling: false with an error, true with the message
  // that tells the page to reconnect.
  if (!done) {
    co_return json{{"success", false},
                   {"restarting", false},
                   {"error", std::string(tr(lang, "Failed to restart service",
                                            "Servis yeniden başlatılamadı")) +
                                 ": " + done.error().full_text()}};
  }
  co_return json{{"success", true},
                 {"restarting", true},
                 {"message", tr(lang,
                                "Restarting Vontari RO Rirado service... Reconnecting in a few "
                                "seconds.",
                                "Vontari RO Rirado servisi yeniden başlatılıyor... Birkaç saniye "
                                "içinde yeniden bağlanacak.")}};
}

Task<json> reveal_binary_reply(service::ServiceManager& manager, Lang lang) {
  auto reveal = run_blocking([&manager] { return manager.reveal_executable(); });
  auto path = co_await std::move(reveal);
  // The manager's error is passed on without a translated lead, unlike in the service replies
  // above.
  if (!path) co_return failure(path.error().full_text());
  co_return json{{"success", true},
                 {"path", *path},
                 {"message", tr(lang, "Revealed executable in Finder / File Explorer.",
                                "Çalıştırılabilir dosya Finder / Gezgin'de gösterildi.")}};
}

json open_permissions_reply(Lang lang) {
  return json{
      {"success", true},
      {"message", tr(lang, "Opened System Settings > Privacy & Security > Full Disk Access.",
                     "Sistem Ayarları > Gizlilik ve Güvenlik > Tam Disk Erişimi ekranı "
                     "açıldı.")}};
}

}  // namespace vrr::web
