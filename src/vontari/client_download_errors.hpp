#pragma once
// The texts of a failed download, from the HTTP client's error.

#include "util/error.hpp"

#include <cstdint>

namespace vrr::vontari {

Error download_error(const Error& http_error, std::uint64_t limit);

}  // namespace vrr::vontari
