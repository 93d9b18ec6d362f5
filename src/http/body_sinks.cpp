#include "http/body_sinks.hpp"

#include <cerrno>
#include <random>
#include <system_error>

namespace vrr::http::detail {

Result<bool> MemorySink::on_head(const Head& head) {
  head_seen = true;
  if (head.content_length && *head.content_length > limit_) {
    return Error("Response body of " + std::to_string(*head.content_length) +
                     " bytes exceeds the limit of " + std::to_string(limit_) + " bytes",
                 ErrorKind::InvalidData);
  }
  if (head.content_length) body.reserve(*head.content_length);
  return true;
}

Status MemorySink::on_data(const char* data, std::size_t size) {
  // Checked for each piece before it is stored, because the head may not have announced a length.
  if (body.size() + size > limit_) {
    return Error("Response body exceeds the limit of " + std::to_string(limit_) + " bytes",
                 ErrorKind::InvalidData);
  }
  body.append(data, size);
  return {};
}

namespace {
// These openings are both written into errors and searched for by download_too_large. Neither may
// become a prefix of the other, or the two cases would be confused.
constexpr std::string_view kAnnouncedTooLarge = "File exceeds max allowed size of ";
constexpr std::string_view kReceivedTooLarge = "File download exceeded max allowed size of ";
}  // namespace

Result<bool> FileSink::on_head(const Head& head) {
  if (head.status < 200 || head.status > 299) {
    Response r;
    r.status = head.status;
    r.reason = head.reason;
    return Error(r.status_text(), ErrorKind::Http);
  }
  if (head.content_length && *head.content_length > limit_) {
    return Error(std::string(kAnnouncedTooLarge) + std::to_string(limit_) + " bytes (" +
                     std::to_string(*head.content_length) + " bytes)",
                 ErrorKind::InvalidData);
  }
  status = head.status;
  reason = head.reason;
  content_type = head.header("Content-Type");
  thread_local std::mt19937_64 rng{std::random_device{}()};
  // A short hidden name of its own: the destination's name plus a suffix could pass the
  // file system's limit on a name's length.
  char name[32];
  std::snprintf(name, sizeof name, ".%016llx.part", static_cast<unsigned long long>(rng()));
  temp_ = destination_.parent_path() / name;
  file_ = std::fopen(temp_.c_str(), "wb");
  if (file_ == nullptr) {
    return Error::from(std::error_code(errno, std::generic_category()))
        .context("Could not create " + temp_.string());
  }
  return true;
}

Status FileSink::on_data(const char* data, std::size_t size) {
  if (bytes + size > limit_) {
    return Error(std::string(kReceivedTooLarge) + std::to_string(limit_) + " bytes",
                 ErrorKind::InvalidData);
  }
  if (std::fwrite(data, 1, size, file_) != size) {
    return Error::from(std::error_code(errno, std::generic_category()))
        .context("Could not write " + temp_.string());
  }
  bytes += size;
  return {};
}

Status FileSink::commit() {
  if (file_ == nullptr) return Error("No download in progress", ErrorKind::Io);
  int flush_failed = std::fflush(file_);
  int close_failed = std::fclose(file_);
  // Cleared before the results are examined: the handle is gone even if closing failed, and
  // discard() would otherwise close it twice.
  file_ = nullptr;
  if (flush_failed != 0 || close_failed != 0) {
    return Error::from(std::error_code(errno, std::generic_category()))
        .context("Could not write " + temp_.string());
  }
  std::error_code ec;
  std::filesystem::rename(temp_, destination_, ec);
  if (ec) return Error::from(ec).context("Could not create " + destination_.string());
  // An empty path tells discard() that nothing is left to remove. On the error returns above it
  // stays set, so the destructor deletes the temporary file.
  temp_.clear();
  return {};
}

// Closes before removing, since Windows does not delete a file opened this way. Calling it again
// does nothing.
void FileSink::discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(temp_, ignored);
    temp_.clear();
  }
}

}  // namespace vrr::http::detail

namespace vrr::http {

bool is_broken_transfer(const Error& error) {
  for (const Error* e = &error; e != nullptr; e = e->cause()) {
    if (e->message().ends_with(detail::kBrokenBody)) return true;
  }
  return false;
}

std::optional<DownloadTooLarge> download_too_large(const Error& error) {
  using detail::kAnnouncedTooLarge;
  using detail::kReceivedTooLarge;
  // Follows the causes, so a size error wrapped in other errors is still found.
  for (const Error* e = &error; e != nullptr; e = e->cause()) {
    if (e->kind() != ErrorKind::InvalidData) continue;
    const std::string& m = e->message();
    // This message carries no announced size, so the result has none either.
    if (m.starts_with(kReceivedTooLarge)) return DownloadTooLarge{};
    if (!m.starts_with(kAnnouncedTooLarge)) continue;
    // "... of {limit} bytes ({announced} bytes)"
    auto open = m.rfind('(');
    if (open == std::string::npos) return DownloadTooLarge{};
    try {
      // The number after the last parenthesis is read up to the first non-digit: "... of 100 bytes
      // (250 bytes)" gives 250. If no number can be read, the error still counts as too large,
      // just without a size.
      return DownloadTooLarge{std::stoull(m.substr(open + 1))};
    } catch (const std::exception&) {
      return DownloadTooLarge{};
    }
  }
  return std::nullopt;
}

}  // namespace vrr::http
