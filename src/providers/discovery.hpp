#pragma once
// Finding the AI tools by their bare names. A runner started at logon often has a stale PATH and
// the tools' installers use per-user folders, so the search also looks in those folders and, on
// Windows, rebuilds a fresh PATH from the stored user and machine environment. Answers are
// cached: found paths until the file disappears, "not found" for 30 seconds.

#include "util/async.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vrr::providers {

// Cached lookup; never fails (every problem is "not found"). Safe from any task.
Task<std::optional<std::string>> resolve_binary(std::string name);
// The search itself, without the cache.
Task<std::optional<std::string>> resolve_binary_uncached(std::string name);
// Forgets every cached answer, so that a tool installed a moment ago is found at once.
void clear_binary_cache();

// The PATH handed to AI tool and shell children: on Windows the merged fresh path below, on
// other systems the runner's own PATH. Nothing when there is none.
std::optional<std::string> fresh_search_path();

// The cache behind resolve_binary, with its search, clock and file test injectable for tests.
class BinaryCache {
 public:
  using Clock = std::chrono::steady_clock;
  using Search = std::function<Task<std::optional<std::string>>(std::string)>;

  explicit BinaryCache(Search search, std::function<Clock::time_point()> now = Clock::now,
                       std::function<bool(const std::string&)> is_file = {});

  // The mutex is held only for the look-up (with the re-test of a stored path) and the store,
  // never during a search; two tasks that miss together both search and the later store wins.
  Task<std::optional<std::string>> resolve(std::string name);
  void clear();

  static constexpr std::chrono::seconds kNotFoundMemory{30};

 private:
  struct Entry {
    std::optional<std::string> path;
    Clock::time_point stored;
  };
  Search search_;
  std::function<Clock::time_point()> now_;
  std::function<bool(const std::string&)> is_file_;
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> entries_;
};

// The environment a search reads, injectable so that the Windows rules are testable anywhere.
struct SearchEnvironment {
  std::function<std::optional<std::string>(std::string_view)> get_env;
  std::function<bool(const std::string&)> is_file;
};

// The per-user folders tried on POSIX when the lookup tool does not know the name (HOME must be
// set): ~/.local/bin, ~/.gemini/antigravity/bin, ~/.cargo/bin, ~/.npm-global/bin, then
// /opt/homebrew/bin and /usr/local/bin.
std::optional<std::string> search_posix_home_folders(std::string_view name,
                                                     const SearchEnvironment& env);

// The first non-blank line of the lookup tool's output, trimmed.
std::optional<std::string> first_nonblank_line(std::string_view output);

// ---- Windows rules (pure logic; the registry is injected) ----

enum class RegistryRoot { CurrentUser, LocalMachine };

using RegistryPathReader =
    std::function<std::optional<std::string>(RegistryRoot, std::string_view sub_key)>;

inline constexpr std::string_view kUserEnvironmentKey = "Environment";
inline constexpr std::string_view kMachineEnvironmentKey =
    "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";

// Expands %NAME% references left to right; unset names, "%%" and an unclosed "%" stay as
// written.
std::string expand_percent_vars(
    std::string_view text,
    const std::function<std::optional<std::string>(std::string_view)>& get_env);

// Splits a Windows path list at ';', honouring double-quoted segments; empty pieces are dropped.
std::vector<std::string> split_windows_path_list(std::string_view list);

// Merges the user's stored PATH, the process PATH and the machine's stored PATH: pieces
// trimmed, %VAR% expanded, trailing backslashes removed, duplicates (ASCII case-insensitive)
// dropped keeping the first position. Nothing when no folder was collected.
std::optional<std::string> build_fresh_windows_path(const SearchEnvironment& env,
                                                    const RegistryPathReader& read_registry);

// The Windows search: fresh path (else the process PATH) with the suffixes .exe, .cmd, .bat,
// .com and none, an .exe anywhere beating an earlier non-.exe hit; then the per-user install
// folders under USERPROFILE, LOCALAPPDATA and APPDATA.
std::optional<std::string> search_windows(std::string_view name, const SearchEnvironment& env,
                                          const RegistryPathReader& read_registry);

// The registry value `Path` as the registry returns it: type and raw bytes (UTF-16LE). Only
// REG_SZ (1) and REG_EXPAND_SZ (2) of at least 2 bytes count; trailing NULs are dropped, the
// text decoded leniently and trimmed; nothing when empty.
std::optional<std::string> decode_registry_path_value(std::uint32_t type, std::string_view data);

// Reads `Path` under the key; always nothing on systems without a registry.
std::optional<std::string> read_windows_reg_env_path(RegistryRoot root, std::string_view sub_key);

}  // namespace vrr::providers
