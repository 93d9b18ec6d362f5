#pragma once
// What the updater says: its progress lines (styled, each with its line end) and the texts of
// its errors, in the user's language.

#include "i18n/lang.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace vrr::updater::texts {

// The heading and where the new executable comes from.
std::string downloading(Lang lang, std::string_view address);
// The closing lines, with where the executable now is.
std::string updated(Lang lang, std::string_view location);

std::string download_failed(Lang lang);
std::string no_executable_path(Lang lang);
// The file (`size` bytes, or as announced) is larger than `limit` bytes.
std::string too_large(Lang lang, std::uint64_t limit, std::uint64_t size);
// The transfer went past `limit` bytes without announcing its size.
std::string grew_too_large(Lang lang, std::uint64_t limit);
std::string transfer_broken(Lang lang);
std::string server_error(Lang lang);
std::string empty_download(Lang lang);
std::string checksum_mismatch(Lang lang);

}  // namespace vrr::updater::texts
