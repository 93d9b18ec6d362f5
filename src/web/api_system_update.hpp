#pragma once
// The dashboard's update, autostart and system routes: each builds its JSON reply (members in
// ascending key order) from the service manager and the updater. The router resolves the
// language and copies what it needs out of the shared configuration first.
//
//   GET  /api/update/check            -> update_check_reply
//   POST /api/update/apply            -> update_apply_reply
//   GET  /api/service/status          -> service_status_reply
//   POST /api/service/install         -> service_install_reply
//   POST /api/service/uninstall       -> service_uninstall_reply
//   POST /api/service/restart         -> service_restart_reply
//   POST /api/system/reveal-binary    -> reveal_binary_reply
//   POST /api/system/open-permissions -> open_permissions_reply

#include "i18n/lang.hpp"
#include "service/service_manager.hpp"
#include "updater/updater.hpp"
#include "util/async.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vrr::web {

Task<nlohmann::json> update_check_reply(updater::Updater& updater, std::string api_url);
// Installs a newer release and schedules the restart into it.
Task<nlohmann::json> update_apply_reply(updater::Updater& updater, service::ServiceManager& manager,
                                        std::string api_url, Lang lang);

// The service operations block while files are written and system tools run: these run them
// on the blocking pool.
Task<nlohmann::json> service_status_reply(service::ServiceManager& manager);
Task<nlohmann::json> service_install_reply(service::ServiceManager& manager,
                                           std::optional<std::string> provider,
                                           std::optional<std::string> model, Lang lang);
Task<nlohmann::json> service_uninstall_reply(service::ServiceManager& manager, Lang lang);
Task<nlohmann::json> service_restart_reply(service::ServiceManager& manager, Lang lang);
Task<nlohmann::json> reveal_binary_reply(service::ServiceManager& manager, Lang lang);
// Nothing to open on Linux: only the reply.
nlohmann::json open_permissions_reply(Lang lang);

}  // namespace vrr::web
