#include "vontari/download_cache.hpp"

#include "vontari/client_files.hpp"

#include <system_error>
#include <vector>

namespace vrr::vontari {

namespace fs = std::filesystem;

fs::path downloads_root() {
  return download_dir("x").parent_path();
}

std::size_t prune_download_cache(const fs::path& root, fs::file_time_type now,
                                 std::chrono::hours max_age) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(root, ec))) return 0;
  const auto cutoff = now - max_age;
  std::size_t removed = 0;
  std::vector<fs::path> folders;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    std::error_code entry_ec;
    const auto st = it->symlink_status(entry_ec);
    if (entry_ec) continue;
    if (fs::is_directory(st)) {
      folders.push_back(it->path());
      continue;
    }
    const auto written =
        fs::is_symlink(st) ? now - max_age - std::chrono::hours(1) : it->last_write_time(entry_ec);
    if (entry_ec || written >= cutoff) continue;
    if (fs::remove(it->path(), entry_ec)) ++removed;
  }
  // Empty folders untouched for as long go too (a fresh one may be about to receive a
  // download); one emptied just now goes at the next pass.
  for (auto f = folders.rbegin(); f != folders.rend(); ++f) {
    std::error_code rm_ec;
    if (!fs::is_empty(*f, rm_ec) || rm_ec) continue;
    const auto written = fs::last_write_time(*f, rm_ec);
    if (!rm_ec && written < cutoff) fs::remove(*f, rm_ec);
  }
  return removed;
}

}  // namespace vrr::vontari
