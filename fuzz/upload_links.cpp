// The file:/// links in an engine's answer that may be attached. Only paths the answer links
// to, with an uploadable extension, asked about once each and in order; never a repeat.
#include "fuzz_check.hpp"

#include "bridge/upload_links.hpp"
#include "util/strings.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace vrr::bridge;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto links = file_link_paths(text);

  std::size_t schemes = 0;
  for (std::size_t p = 0; (p = text.find("file:///", p)) != std::string_view::npos; ++p) ++schemes;
  // Only a link longer than the text can hold is ever skipped.
  if (size <= kMaxLinkPathBytes + 7) {
    FUZZ_CHECK(links.size() == schemes);
  } else {
    FUZZ_CHECK(links.size() <= schemes);
  }
  for (const auto& path : links) {
    FUZZ_CHECK(vrr::trim(path) == path);
    FUZZ_CHECK(path.size() <= kMaxLinkPathBytes);
  }

  std::vector<std::string> asked;
  // Accept about half of them, decided by the path itself.
  const auto accept = [&asked](const std::string& path) {
    asked.push_back(path);
    return path.size() % 2 == 0;
  };
  const auto files = extract_uploadable_local_files(text, accept);

  std::size_t next = 0;
  for (const auto& file : files) {
    FUZZ_CHECK(has_uploadable_extension(file));
    FUZZ_CHECK(file.size() % 2 == 0);
    FUZZ_CHECK(std::count(files.begin(), files.end(), file) == 1);
    // In order of appearance among the links.
    const auto it = std::find(links.begin() + next, links.end(), file);
    FUZZ_CHECK(it != links.end());
    next = static_cast<std::size_t>(it - links.begin()) + 1;
  }
  for (const auto& path : asked) {
    FUZZ_CHECK(has_uploadable_extension(path));
    FUZZ_CHECK(std::find(links.begin(), links.end(), path) != links.end());
  }
  FUZZ_CHECK(asked.size() <= links.size());
  return 0;
}
