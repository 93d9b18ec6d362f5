// The `agy models` list. Every entry has an id without blanks and a trimmed label, and
// listing the entries again as "id<TAB>label" lines reads back as the same list.
#include "fuzz_check.hpp"

#include "providers/antigravity.hpp"
#include "util/strings.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto models = vrr::providers::parse_models_output(text);

  std::size_t lines = 1;
  for (char c : text) lines += c == '\n';
  FUZZ_CHECK(models.size() <= lines);

  std::string listed;
  for (const auto& m : models) {
    FUZZ_CHECK(!m.id.empty());
    FUZZ_CHECK(m.id.find_first_of(" \t\n") == std::string::npos);
    FUZZ_CHECK(vrr::trim(m.id) == m.id);
    if (m.label) {
      FUZZ_CHECK(!m.label->empty() && vrr::trim(*m.label) == *m.label);
      FUZZ_CHECK(m.label->find('\n') == std::string::npos);
    }
    listed += m.id;
    if (m.label) listed += "\t" + *m.label;
    listed += "\n";
  }
  FUZZ_CHECK(vrr::providers::parse_models_output(listed) == models);
  return 0;
}
