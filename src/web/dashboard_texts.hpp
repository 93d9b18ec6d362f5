#pragma once
// What the dashboard says: the start banner at the terminal, and the messages and errors its API
// replies carry, in the user's language. A failure that has a cause ends with ": <error>".

#include "i18n/lang.hpp"

#include <string>
#include <string_view>

namespace vrr::web::texts {

// The styled lines the server prints when it starts listening, each with its line end.
std::string start_banner(Lang lang, std::string_view url, bool opening_browser);

// Signing in and out.
std::string invalid_credentials_request(Lang lang);
// Sign-in with an e-mail address or password, which the assistant does not take.
std::string api_key_only(Lang lang);
std::string api_key_missing(Lang lang);
std::string api_key_rejected(Lang lang, std::string_view error);
std::string api_key_saved(Lang lang);
std::string signed_out(Lang lang);

// Settings. The language reply speaks the language just chosen.
std::string language_set(Lang chosen);
std::string invalid_settings_request(Lang lang);
// VONTARI_ALLOWED_USERS holds the list of who may use the assistant.
std::string allowed_users_from_env(Lang lang);
// The operating system refused access to the workspace folder `path`.
std::string workspace_blocked(Lang lang, std::string_view path);
std::string workspace_not_found(Lang lang, std::string_view path);
std::string settings_not_saved(Lang lang, std::string_view error);
std::string settings_saved(Lang lang);

// The autostart service.
std::string service_installed(Lang lang);
std::string service_install_failed(Lang lang, std::string_view error);
std::string service_removed(Lang lang);
std::string service_removal_failed(Lang lang, std::string_view error);
std::string service_restarting(Lang lang);
std::string service_restart_failed(Lang lang, std::string_view error);

// The operating system's windows.
std::string executable_revealed(Lang lang);
std::string permissions_opened(Lang lang);

// Updating in place.
std::string update_check_failed(Lang lang, std::string_view error);
std::string already_up_to_date(Lang lang);
std::string no_download_for_platform(Lang lang);
std::string update_failed(Lang lang, std::string_view error);
// Version `version` is installed, and the program restarts on its own to run it.
std::string update_installed_restarting(Lang lang, std::string_view version);
// Version `version` is installed; the restart could not be arranged.
std::string update_installed_restart_needed(Lang lang, std::string_view version);

}  // namespace vrr::web::texts
