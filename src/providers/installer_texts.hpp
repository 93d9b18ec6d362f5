#pragma once
// What the installer of an AI command-line tool reports, in the user's language. `label` is the
// recipe's readable name, `binary` its executable.

#include "i18n/lang.hpp"

#include <string>
#include <string_view>

namespace vrr::providers::texts {

std::string install_unsupported(Lang lang);
std::string installed(Lang lang, std::string_view label);
// The script succeeded but the executable is not found yet.
std::string installed_not_on_path(Lang lang, std::string_view label, std::string_view binary);
// `exit` as install_exit_text gives it.
std::string install_failed(Lang lang, std::string_view label, std::string_view exit);
std::string installer_not_run(Lang lang, std::string_view label, std::string_view error);

}  // namespace vrr::providers::texts
