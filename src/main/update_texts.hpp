#pragma once
// What the `update` command says at the terminal while it checks for a newer release and
// installs it. Styled lines, each with its line end.

#include "i18n/lang.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vrr::app::texts {

// The heading and the version running now.
std::string update_heading(Lang lang, std::string_view current_version);
// `update --url`: the executable comes from the address typed.
std::string update_from_url(Lang lang);
std::string update_check_failed(Lang lang, std::string_view error);
std::string update_up_to_date(Lang lang);
// The newer release and what changed in it.
std::string update_available(Lang lang, std::string_view version,
                             const std::optional<std::string>& changelog);
// `update --check`: how to install it (after an empty line).
std::string update_how_to(Lang lang);
std::string update_no_download(Lang lang);
std::string update_restarting_service(Lang lang);

}  // namespace vrr::app::texts
