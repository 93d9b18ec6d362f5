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

#include <atomic>
#include <system_error>

#include <unistd.h>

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

// A name beside the target that no other download uses, so that concurrent downloads of the
// same file never write into one another's bytes.
fs::path temporary_beside(const fs::path& target) {
  static std::atomic<std::uint64_t> counter{0};
  return target.parent_path() /
         ("." + target.filename().string() + ".part" + std::to_string(::getpid()) + "-" +
          std::to_string(counter.fetch_add(1)));
}

}  // namespace

Task<Result<fs::path>> VontariClient::download_file_to_cache(std::string file_id,
                                                             std::string file_name) {
  const fs::path dir = download_dir(file_id);
  const fs::path target = dir / download_file_name(file_name);
  VRR_CO_TRY(bool cached, co_await run_blocking_result([dir, target]() -> Result<bool> {
               if (auto st = create_private_dirs(dir); !st) return std::move(st).error();
               return usable_cache(target);
             }));
  if (cached) co_return target;

  VRR_CO_TRY(
      http::Request req,
      authorised("GET", state_->base_url + "/api/Files/" + percent_encode_path_segment(file_id),
                 auth_headers()));
  if (auto st = check_credential_transport(req.url); !st) {
    co_return std::move(st).error().context("Failed to download file from Vontari API");
  }
  const fs::path temp = temporary_beside(target);
  auto result = co_await state_->http.download(std::move(req), temp, kMaxFileBytes);
  if (!result) {
    std::error_code ec;
    fs::remove(temp, ec);
    co_return download_error(result.error(), kMaxFileBytes);
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    co_return Error::from(ec);
  }
  co_return target;
}

}  // namespace vrr::vontari
