// Downloading an attachment into ~/.vontari/downloads. The body is streamed to disk, never
// held whole, and a download that fails or grows past the limit leaves no file behind.

#include "util/files.hpp"
#include "util/runtime.hpp"
#include "vontari/client.hpp"
#include "vontari/client_download_errors.hpp"
#include "vontari/client_files.hpp"
#include "vontari/client_request.hpp"
#include "vontari/client_state.hpp"
#include "vontari/client_transport.hpp"

#include <system_error>

namespace vrr::vontari {

namespace fs = std::filesystem;

namespace {

// A cached file is reused when it is a regular file holding 1 byte to the limit.
bool usable_cache(const fs::path& target) {
  std::error_code ec;
  auto st = fs::symlink_status(target, ec);
  if (ec || !fs::is_regular_file(st)) return false;
  auto size = fs::file_size(target, ec);
  return !ec && size >= 1 && size <= kMaxFileBytes;
}

}  // namespace

Task<Result<fs::path>> VontariClient::download_file_to_cache(std::string file_id,
                                                             std::string file_name) {
  const fs::path dir = download_dir(file_id);
  const fs::path target = dir / download_file_name(file_name);
  auto prepare = [dir, target]() -> Result<bool> {
    if (auto st = create_private_dirs(dir); !st) return std::move(st).error();
    return usable_cache(target);
  };
  VRR_CO_TRY(bool cached, co_await run_blocking_result(std::move(prepare)));
  if (cached) co_return target;

  VRR_CO_TRY(
      http::Request req,
      authorised("GET", state_->base_url + "/api/Files/" + percent_encode_path_segment(file_id),
                 auth_headers()));
  if (auto st = check_credential_transport(req.url); !st) {
    co_return std::move(st).error().context("Failed to download file from Vontari API");
  }
  // The HTTP client writes beside the target and renames only a complete file, so a refused
  // or broken download leaves neither a partial file nor a damaged cached one.
  auto result = co_await state_->http.download(std::move(req), target, kMaxFileBytes);
  if (!result) co_return download_error(result.error(), kMaxFileBytes);
  co_return target;
}

}  // namespace vrr::vontari
