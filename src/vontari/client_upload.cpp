// Uploading a local file into a room's file store. The body is built whole in memory, which
// the 15 MB limit keeps small.

#include "util/runtime.hpp"
#include "vontari/client.hpp"
#include "vontari/client_files.hpp"
#include "vontari/client_request.hpp"
#include "vontari/client_responses.hpp"
#include "vontari/client_state.hpp"

#include <cerrno>
#include <fstream>
#include <system_error>

namespace vrr::vontari {

namespace fs = std::filesystem;

namespace {

Error too_large() {
  return Error("File exceeds 15 MB upload limit", ErrorKind::InvalidData);
}

// The file's bytes; a file that grew past the limit since it was inspected is refused too.
Result<std::string> read_upload(const fs::path& path) {
  const std::string shown = path.string();
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec) return Error::from(ec).context("Failed to inspect file for upload: " + shown);
  // Checking the size before opening spares loading an oversized file; one of exactly
  // kMaxFileBytes passes.
  if (size > kMaxFileBytes) return too_large();

  // Streams give no cause of their own, so errno is cleared first; otherwise a failed open could
  // be explained by an error left over from an earlier call.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return Error::from(std::error_code(errno, std::generic_category()))
        .context("Failed to open file for upload: " + shown);
  }
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(size));
  char chunk[64 * 1024];
  // The last read ends short and sets eofbit and failbit, so its gcount() bytes are appended
  // before the stream is tested again: a 100 KB file arrives as 65536 and then 36864 bytes.
  while (in) {
    in.read(chunk, sizeof chunk);
    bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    // Tested per chunk, so a growing file overshoots the limit by at most 64 KB before it is
    // refused.
    if (bytes.size() > kMaxFileBytes) return too_large();
  }
  // Reaching the end sets failbit too, so only badbit counts as a read error; EIO is reported when
  // errno is zero.
  if (in.bad()) {
    return Error::from(std::error_code(errno ? errno : EIO, std::generic_category()))
        .context("Failed to read file for upload: " + shown);
  }
  return bytes;
}

}  // namespace

Task<Result<std::optional<std::string>>> VontariClient::upload_local_file(fs::path local_path,
                                                                          std::string room_id,
                                                                          std::int32_t room_kind) {
  // The lambda copies the path because local_path is still needed afterwards, for the file name
  // and MIME type of the upload.
  auto read = [local_path] { return read_upload(local_path); };
  VRR_CO_TRY(std::string content, co_await run_blocking_result(std::move(read)));
  co_return co_await upload_file_content(std::move(local_path), std::move(content),
                                         std::move(room_id), room_kind);
}

Task<Result<std::optional<std::string>>> VontariClient::upload_file_content(
    fs::path local_path, std::string content, std::string room_id, std::int32_t room_kind) {
  if (content.size() > kMaxFileBytes) co_return too_large();
  // The separators in the body and the Content-Type header must carry the same boundary, so it is
  // made once and given to both.
  const std::string boundary = upload_boundary();
  VRR_CO_TRY(http::Request req,
             authorised("POST", state_->base_url + "/api/Files/Add", auth_headers()));
  req.body = upload_body(boundary, room_id, std::to_string(room_kind), upload_file_name(local_path),
                         guess_mime_type(local_path), content);
  req.header("Content-Type", "multipart/form-data; boundary=" + boundary);
  auto resp = co_await send(std::move(req));
  if (!resp) co_return std::move(resp).error().context("Failed to upload generated file");
  if (!resp->is_success()) {
    co_return Error(
        "File upload failed (" + status_line(resp->status) + "): " + http::body_text(*resp),
        ErrorKind::Http);
  }
  co_return item_id_from_body(resp->body);
}

}  // namespace vrr::vontari
