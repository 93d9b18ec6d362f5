#include "vontari/client_download_errors.hpp"

namespace vrr::vontari {

Error download_error(const Error& http_error, std::uint64_t limit) {
  switch (http_error.kind()) {
    case ErrorKind::Http:
      // The HTTP client names a refused download by its status, "404 Not Found".
      return Error("File download failed (" + http_error.message() + ")", ErrorKind::Http);
    case ErrorKind::InvalidData:
      // The size limit, announced or streamed, in the client's own words.
      if (http_error.message().find(std::to_string(limit)) != std::string::npos) {
        return http_error;
      }
      [[fallthrough]];
    default:
      return http_error.context("Failed to download file from Vontari API");
  }
}

}  // namespace vrr::vontari
