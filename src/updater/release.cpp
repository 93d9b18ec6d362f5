/*
 * Reads a release record from JSON, picks the download address for this platform out of it and
 * orders version strings. ReleaseInfo::parse accepts or rejects the record as a whole, so
 * resolve_download_url works on members whose types are already checked. The platform name is the
 * key into the downloads map and, like the architecture, is settled at compile time.
 */
#include "updater/release.hpp"

#include "util/strings.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>
#include <vector>

namespace vrr::updater {

std::string_view platform_name() {
  return "linux";
}

std::string_view architecture() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__arm__)
  return "arm";
#elif defined(__i386__)
  return "x86";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#else
  return "unknown";
#endif
}

namespace {

// An optional text member: absent or null is none; another type makes the record invalid.
bool read_text(const nlohmann::json& j, const char* key, std::optional<std::string>& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// A dropped piece leaves no gap, so later numbers move left: "2.x.5" becomes {2, 5}, and
// "v1.2.0-rc1" becomes {1, 2} because "0-rc1" is not a number to its end.
std::vector<std::uint32_t> components(std::string_view version) {
  while (version.starts_with('v')) version.remove_prefix(1);
  std::vector<std::uint32_t> out;
  for (const std::string& piece : split(version, '.')) {
    std::string_view p = piece;
    if (p.starts_with('+')) p.remove_prefix(1);
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), value);
    if (p.empty() || ec != std::errc() || end != p.data() + p.size()) continue;
    out.push_back(value);
  }
  return out;
}

}  // namespace

std::optional<ReleaseInfo> ReleaseInfo::parse(std::string_view json_text) {
  // The false turns off exceptions: malformed text comes back as a discarded value, tested next.
  auto j = nlohmann::json::parse(json_text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  auto version = j.find("version");
  if (version == j.end() || !version->is_string()) return std::nullopt;
  ReleaseInfo r;
  r.version = version->get<std::string>();
  if (!read_text(j, "changelog", r.changelog) || !read_text(j, "download_url", r.download_url) ||
      !read_text(j, "sha256", r.sha256)) {
    return std::nullopt;
  }
  if (auto it = j.find("downloads"); it != j.end() && !it->is_null()) {
    if (!it->is_object()) return std::nullopt;
    std::map<std::string, std::string> downloads;
    for (auto& [k, v] : it->items()) {
      if (!v.is_string()) return std::nullopt;
      downloads[k] = v.get<std::string>();
    }
    r.downloads = std::move(downloads);
  }
  return r;
}

std::optional<std::string> ReleaseInfo::resolve_download_url() const {
  if (downloads) {
    // A missing or blank entry for this platform is no error; the general download_url gets its
    // turn.
    if (auto it = downloads->find(std::string(platform_name()));
        it != downloads->end() && !is_blank(it->second)) {
      return it->second;
    }
  }
  if (download_url && !is_blank(*download_url)) return download_url;
  return std::nullopt;
}

bool is_newer(std::string_view candidate, std::string_view current) {
  auto a = components(candidate);
  auto b = components(current);
  // Numbers are compared, not text: 1.10 beats 1.9 because 10 > 9.
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] != b[i]) return a[i] > b[i];
  }
  // 1.2.0 beats 1.2, equal versions are not newer, and a candidate without any number never wins.
  return a.size() > b.size();
}

}  // namespace vrr::updater
