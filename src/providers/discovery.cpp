/*
 * Turns a bare tool name into a file path, with a cache in front of a platform search. A lookup
 * goes through the process-wide cache and, on a miss or an outdated entry, runs the uncached
 * search and stores its answer. POSIX asks `which` first and then tries fixed folders, while
 * Windows walks a merged path list and then per-user install folders. The search rules take their
 * environment, file test and registry reader as arguments, so they hold no state; the cache map is
 * the shared state and is guarded by a mutex.
 */
#include "providers/discovery.hpp"

#include "providers/command_runner.hpp"
#include "util/env.hpp"
#include "util/runtime.hpp"
#include "util/strings.hpp"

#include <filesystem>

namespace vrr::providers {

namespace {

// The error_code overload reports a failed query, such as an unreadable folder, as false instead
// of throwing, so one bad candidate does not end a search.
bool is_regular_file(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

SearchEnvironment process_environment() {
  return SearchEnvironment{[](std::string_view name) { return get_env(name); }, is_regular_file};
}

// The size test must come first: the sizes are unsigned, so subtracting a longer suffix would wrap
// around to a huge offset.
bool ends_with_icase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && iequals_ascii(s.substr(s.size() - suffix.size()), suffix);
}

}  // namespace

// ---- cache ----

BinaryCache::BinaryCache(Search search, std::function<Clock::time_point()> now,
                         std::function<bool(const std::string&)> is_file)
    : search_(std::move(search)),
      now_(std::move(now)),
      is_file_(is_file ? std::move(is_file) : is_regular_file) {}

Task<std::optional<std::string>> BinaryCache::resolve(std::string name) {
  {
    // This lock has its own block so that it is released before the search is awaited. A
    // std::mutex must be unlocked by the thread that locked it, and a coroutine may resume on a
    // different one.
    std::lock_guard lock(mutex_);
    if (auto it = entries_.find(name); it != entries_.end()) {
      const Entry& e = it->second;
      if (e.path) {
        // A stored path has no age limit but is tested again on each lookup. If the file is gone,
        // control falls out of the block to a new search, whose answer replaces the entry.
        if (is_file_(*e.path)) co_return e.path;
      } else {
        // The age is cut to whole seconds: a miss stored 29.9 s ago counts as 29 and is still
        // answered from memory, while at 30 s the search runs again.
        const auto age = std::chrono::duration_cast<std::chrono::seconds>(now_() - e.stored);
        if (age < kNotFoundMemory) co_return std::nullopt;
      }
    }
  }
  auto found = co_await search_(name);
  {
    std::lock_guard lock(mutex_);
    // The time is read after the search has finished, so a slow search does not use up part of the
    // period for which a miss is remembered.
    entries_[name] = Entry{found, now_()};
  }
  co_return found;
}

void BinaryCache::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

namespace {

// The instance is never deleted, so no destructor runs at process exit while a task might still be
// using it. Initialisation of a function-local static is thread-safe, so simultaneous first
// callers get the same cache.
BinaryCache& global_cache() {
  // Created on first use; lives until the process ends.
  static BinaryCache* cache =
      new BinaryCache([](std::string name) -> Task<std::optional<std::string>> {
        return resolve_binary_uncached(std::move(name));
      });
  return *cache;
}

}  // namespace

Task<std::optional<std::string>> resolve_binary(std::string name) {
  co_return co_await global_cache().resolve(std::move(name));
}

void clear_binary_cache() {
  global_cache().clear();
}

// ---- POSIX search ----

std::optional<std::string> first_nonblank_line(std::string_view output) {
  for (const auto& line : split(output, '\n')) {
    if (!is_blank(line)) return trim_copy(line);
  }
  return std::nullopt;
}

std::optional<std::string> search_posix_home_folders(std::string_view name,
                                                     const SearchEnvironment& env) {
  auto home = env.get_env("HOME");
  if (!home) return std::nullopt;
  const std::string n(name);
  const std::string candidates[] = {
      *home + "/.local/bin/" + n, *home + "/.gemini/antigravity/bin/" + n,
      *home + "/.cargo/bin/" + n, *home + "/.npm-global/bin/" + n,
      "/opt/homebrew/bin/" + n,   "/usr/local/bin/" + n,
  };
  for (const auto& c : candidates) {
    // The array order is the priority: a copy in ~/.local/bin hides one in /usr/local/bin.
    if (env.is_file(c)) return c;
  }
  return std::nullopt;
}

Task<std::optional<std::string>> resolve_binary_uncached(std::string name) {
#ifdef _WIN32
  auto search = [&name] {
    return search_windows(name, process_environment(), read_windows_reg_env_path);
  };
  co_return co_await run_blocking(search);
#else
  CommandSpec which;
  which.program = "which";
  which.args = {name};
  auto r = co_await run_command_bounded(std::move(which));
  // A failed start, a non-zero exit and output with only blank lines all lead on to the folder
  // search below, so a missing `which` is not an error for the caller.
  if (r && r->status.success()) {
    if (auto line = first_nonblank_line(utf8_lossy(r->stdout_bytes))) co_return line;
  }
  auto search = [&name] { return search_posix_home_folders(name, process_environment()); };
  co_return co_await run_blocking(search);
#endif
}

std::optional<std::string> fresh_search_path() {
#ifdef _WIN32
  return build_fresh_windows_path(process_environment(), read_windows_reg_env_path);
#else
  auto path = get_env("PATH");
  // An empty PATH is reported as none, so callers have one case to handle.
  if (!path || path->empty()) return std::nullopt;
  return path;
#endif
}

// ---- Windows rules ----

std::string expand_percent_vars(
    std::string_view text,
    const std::function<std::optional<std::string>(std::string_view)>& get_env_fn) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find('%', i);
    if (open == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, open - i));
    const std::size_t close = text.find('%', open + 1);
    if (close == std::string_view::npos) {
      out.append(text.substr(open));  // unclosed: the rest stays as written
      break;
    }
    const std::string_view var = text.substr(open + 1, close - open - 1);
    std::optional<std::string> value;
    // For "a%%b" the name between the signs is empty, so the getter is not asked and both signs
    // are copied unchanged.
    if (!var.empty()) value = get_env_fn(var);
    if (value) {
      out.append(*value);
    } else {
      out.append(text.substr(open, close - open + 1));  // "%%" or an unset name stays
    }
    // Scanning resumes behind the closing sign of the input, so an inserted value is not expanded
    // again, even if it contains percent signs itself.
    i = close + 1;
  }
  return out;
}

std::vector<std::string> split_windows_path_list(std::string_view list) {
  std::vector<std::string> parts;
  std::string current;
  bool quoted = false;
  for (char c : list) {
    // Quotes switch the state and are not copied: "C:\a;b";C:\c gives the two folders C:\a;b and
    // C:\c.
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

std::optional<std::string> build_fresh_windows_path(const SearchEnvironment& env,
                                                    const RegistryPathReader& read_registry) {
  std::vector<std::string> folders;
  auto add_source = [&](const std::optional<std::string>& source) {
    if (!source) return;
    for (const auto& raw : split(*source, ';')) {
      std::string piece = trim_copy(expand_percent_vars(trim(raw), env.get_env));
      while (!piece.empty() && piece.back() == '\\') piece.pop_back();
      if (piece.empty()) continue;
      bool seen = false;
      for (const auto& f : folders) seen = seen || iequals_ascii(f, piece);
      if (!seen) folders.push_back(std::move(piece));
    }
  };
  // The order of these three calls sets the search priority, because the first occurrence of a
  // folder keeps its place: user, then process, then machine.
  add_source(read_registry(RegistryRoot::CurrentUser, kUserEnvironmentKey));
  add_source(env.get_env("PATH"));
  add_source(read_registry(RegistryRoot::LocalMachine, kMachineEnvironmentKey));
  if (folders.empty()) return std::nullopt;
  std::string joined;
  for (const auto& f : folders) {
    if (!joined.empty()) joined.push_back(';');
    joined.append(f);
  }
  return joined;
}

std::optional<std::string> search_windows(std::string_view name, const SearchEnvironment& env,
                                          const RegistryPathReader& read_registry) {
  const std::string n(name);
  auto search_path = build_fresh_windows_path(env, read_registry);
  if (!search_path) search_path = env.get_env("PATH");
  if (search_path) {
    std::optional<std::string> remembered;
    for (const auto& folder : split_windows_path_list(*search_path)) {
      // Calling back() is valid because the splitter drops empty pieces. A drive root stripped to
      // "C:" by the merge gets its backslash back here.
      const bool has_sep = folder.back() == '\\' || folder.back() == '/';
      for (std::string_view suffix : {".exe", ".cmd", ".bat", ".com", ""}) {
        std::string candidate = folder + (has_sep ? "" : "\\") + n + std::string(suffix);
        if (!env.is_file(candidate)) continue;
        // The second test covers a name that already carries its extension: "codex.exe" matches
        // with the empty suffix and still counts as an .exe.
        if (iequals_ascii(suffix, ".exe") || ends_with_icase(candidate, ".exe")) return candidate;
        // Only the first other hit is kept. With codex.cmd in folder one and codex.exe in folder
        // two, the loop goes on and returns the .exe; without that .exe, codex.cmd is the answer.
        if (!remembered) remembered = std::move(candidate);
      }
    }
    // Any hit on the path list, even a script, wins over the per-user install folders below.
    if (remembered) return remembered;
  }
  if (auto profile = env.get_env("USERPROFILE")) {
    for (std::string_view frag :
         {"\\.local\\bin\\", "\\.codex\\packages\\standalone\\current\\",
          "\\.codex\\packages\\standalone\\current\\bin\\", "\\.gemini\\antigravity\\bin\\"}) {
      std::string candidate = *profile + std::string(frag) + n + ".exe";
      if (env.is_file(candidate)) return candidate;
    }
  }
  if (auto local = env.get_env("LOCALAPPDATA")) {
    for (std::string_view frag : {"\\agy\\bin\\", "\\Programs\\Antigravity\\bin\\"}) {
      std::string candidate = *local + std::string(frag) + n + ".exe";
      if (env.is_file(candidate)) return candidate;
    }
  }
  if (auto appdata = env.get_env("APPDATA")) {
    for (std::string_view suffix : {".exe", ".cmd", ".bat"}) {
      std::string candidate = *appdata + "\\npm\\" + n + std::string(suffix);
      if (env.is_file(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

namespace {

// Expects a code point up to 0x10FFFF that is not a surrogate, which the caller below ensures. The
// lead byte carries the top bits and each following byte six more: U+20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16_lossy(const std::vector<char16_t>& units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // Each half supplies ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600. The extra step of the index then skips the low half, which would otherwise be
      // read as unpaired.
      append_utf8(out,
                  0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

}  // namespace

std::optional<std::string> decode_registry_path_value(std::uint32_t type, std::string_view data) {
  constexpr std::uint32_t kRegSz = 1;
  constexpr std::uint32_t kRegExpandSz = 2;
  if ((type != kRegSz && type != kRegExpandSz) || data.size() < 2) return std::nullopt;
  // The buffer is the size rounded up to even, zero-filled.
  std::string buffer(data);
  // The padding keeps the read of buffer[i + 1] in range: five bytes become six, so three whole
  // units.
  if (buffer.size() % 2 != 0) buffer.push_back('\0');
  std::vector<char16_t> units;
  units.reserve(buffer.size() / 2);
  for (std::size_t i = 0; i < buffer.size(); i += 2) {
    // The casts to unsigned char prevent sign extension, where a byte of 0x80 or more would set
    // the upper bits of the unit. Bytes AC 20 give 0x20AC.
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(buffer[i]) |
                                          (static_cast<unsigned char>(buffer[i + 1]) << 8)));
  }
  while (!units.empty() && units.back() == 0) units.pop_back();
  std::string text = trim_copy(utf16_lossy(units));
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::string> read_windows_reg_env_path(RegistryRoot, std::string_view) {
  // The registry exists only on Windows; the reader there is written with the platform layer.
  return std::nullopt;
}

}  // namespace vrr::providers
