#pragma once
// Finding the local files an engine's answer links to with file:/// so that the bridge can
// attach them to its comment, and the rule for which of them may leave this computer: only
// what the run itself produced. The answer's text is steered by whoever wrote the message, so
// a link alone must not be enough to send one of the owner's files into the room.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "providers/engine.hpp"
#include "util/error.hpp"

namespace vrr::bridge {

// A link's path text longer than this (before decoding, without trailing blanks) cannot
// name a file (PATH_MAX) and is skipped. Links may overlap, each running to the same end,
// so without a bound a few hundred kilobytes of "file:///" would decode into gigabytes.
inline constexpr std::size_t kMaxLinkPathBytes = 4096;

// Calls `visit` with every file:/// link's path in order of appearance: up to the first line
// end, quote, ")", ">" or "]"; cut at "#", percent-decoded and trimmed. "file:///C:/x" gives
// "C:/x" everywhere, "file:///tmp/x" gives "/tmp/x" on POSIX and "tmp/x" on Windows. Repeats
// and empty paths included. Stops early when `visit` returns false. Linear in the text.
using FileLinkVisitor = std::function<bool(std::string&&)>;
void for_each_file_link(std::string_view text, const FileLinkVisitor& visit);

// The paths for_each_file_link visits, as a list.
std::vector<std::string> file_link_paths(std::string_view text);

// png, jpg, jpeg, webp, gif, svg, pdf, csv, xlsx, docx, pptx, mp3, wav, mp4, zip (any case).
bool has_uploadable_extension(std::string_view path);

using IsRegularFile = std::function<bool(const std::string&)>;

// The linked paths with an uploadable extension for which `accept` holds, without repeats,
// in order of appearance.
std::vector<std::string> extract_uploadable_local_files(std::string_view text,
                                                        const IsRegularFile& accept);

// Whether the engine's tool writes files of its own. The local API engine only returns text:
// a link in its answer names a file someone else wrote, so its answers upload nothing.
bool engine_writes_files(Engine engine);

// What one run may upload.
struct UploadPolicy {
  // Files last written before this are not the run's output. Coarse on purpose: file
  // systems keep times coarser than the clock.
  std::chrono::system_clock::time_point run_started;
  std::uint64_t max_bytes = 15ull * 1024 * 1024;
  std::size_t max_files = 10;
  // Where the run's output may lie, links resolved: below the run's working folder, or below
  // the system's temporary folder in a file of `user`'s. Other programs write files during a
  // run too; those are not the run's to send.
  std::filesystem::path work_dir;
  std::filesystem::path temp_dir;
  unsigned user = 0;

  // The folders resolved, the temporary folder and the user taken from the system.
  static UploadPolicy for_run(std::chrono::system_clock::time_point run_started,
                              const std::filesystem::path& work_dir);
};

// Whether a file at `real` (links resolved) owned by `owner` lies where the run may have
// written it (see UploadPolicy).
bool upload_place_allowed(const std::filesystem::path& real, unsigned owner,
                          const UploadPolicy& policy);

// The run's start as the policy compares it: rounded down to the second, less two seconds.
std::chrono::system_clock::time_point upload_run_start(std::chrono::system_clock::time_point now);

// A linked file that passed the policy, held open so that what is uploaded is what was
// checked (the path cannot be swapped for another file in between).
class RunUpload {
 public:
  RunUpload(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  RunUpload(RunUpload&& other) noexcept;
  RunUpload& operator=(RunUpload&& other) noexcept;
  RunUpload(const RunUpload&) = delete;
  RunUpload& operator=(const RunUpload&) = delete;
  ~RunUpload();

  // The path as the answer wrote it (decoded); its last component names the upload.
  const std::string& path() const { return path_; }
  // The whole content, refused when it grew past `max_bytes` since the check.
  Result<std::string> read(std::uint64_t max_bytes);

 private:
  void close_fd();

  std::string path_;
  int fd_ = -1;
};

// Whether the file at `path` may be uploaded, and if so the file opened: symbolic links are
// resolved and the target must be a regular file in a place upload_place_allowed accepts,
// written at or after the run's start, within the size limit. The final open follows no symbolic
// link and does not block (a FIFO cannot hold the bridge). The error says why a file was refused.
Result<RunUpload> open_run_output(const std::string& path, const UploadPolicy& policy);

// The answer's links that pass `open_run_output`, at most `policy.max_files`, without repeats
// of a path already taken.
// A refused link is simply left out; the answer's text is not changed.
std::vector<RunUpload> collect_run_uploads(std::string_view text, const UploadPolicy& policy);

}  // namespace vrr::bridge
