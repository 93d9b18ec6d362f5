#include "vontari/client_download_errors.hpp"

namespace vrr::vontari {

Error download_error(const Error& http_error, std::uint64_t limit) {
  return http_error.context("Failed to download file from Vontari API");
}

}  // namespace vrr::vontari
