/*
 * Checks how a tool name becomes an executable path, mostly through fakes. The cache tests give
 * BinaryCache a counting search, a hand-moved clock and a set of existing files, so reuse and
 * expiry show up as search counts. The POSIX and Windows search rules read variables, files and
 * registry values through functions passed in. RealDiscoveryTest uses the real file system and the
 * shared cache, which must be cleared before a test relies on it.
 */
#include "providers/discovery.hpp"
#include "temp_home.hpp"
#include "util/runtime.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

namespace vrr::providers {
namespace {

using namespace std::chrono_literals;
using Clock = BinaryCache::Clock;

// ---- the cache ----

class BinaryCacheTest : public ::testing::Test {
 protected:
  // The callbacks capture this and read the fixture's members, so tools, files and time can change
  // after the cache is built. The cache must not outlive the fixture.
  BinaryCache make_cache() {
    return BinaryCache(
        [this](std::string name) -> Task<std::optional<std::string>> {
          // Counted before the outcome is known, so failed searches count too; an answer from the
          // cache leaves the number alone.
          ++searches_;
          auto it = installed_.find(name);
          if (it == installed_.end()) co_return std::nullopt;
          co_return it->second;
        },
        [this] { return now_; }, [this](const std::string& p) { return files_.count(p) > 0; });
  }
  std::optional<std::string> resolve(BinaryCache& cache, const std::string& name) {
    return rt_.block_on(cache.resolve(name));
  }
  void install(const std::string& name, const std::string& path) {
    installed_[name] = path;
    files_.insert(path);
  }
  // The file goes first because its path is read from installed_. Once the name is erased, the old
  // file could no longer be found and would still count as present.
  void uninstall(const std::string& name) {
    files_.erase(installed_[name]);
    installed_.erase(name);
  }

  Runtime rt_{1};
  int searches_ = 0;
  Clock::time_point now_ = Clock::time_point{} + 1000s;
  std::map<std::string, std::string> installed_;
  std::set<std::string> files_;
};

TEST_F(BinaryCacheTest, FoundPathsAreReusedWhileTheFileExists) {
  auto cache = make_cache();
  install("claude", "/opt/a/claude");
  EXPECT_EQ(resolve(cache, "claude"), "/opt/a/claude");
  now_ += 3600s;  // found entries have no time limit
  EXPECT_EQ(resolve(cache, "claude"), "/opt/a/claude");
  EXPECT_EQ(searches_, 1);

  // The stored file was deleted and the tool moved: searched again, new answer stored.
  uninstall("claude");
  install("claude", "/opt/b/claude");
  EXPECT_EQ(resolve(cache, "claude"), "/opt/b/claude");
  EXPECT_EQ(resolve(cache, "claude"), "/opt/b/claude");
  // Four look-ups but two searches: the first call, and the first one after /opt/a/claude left
  // files_. A stored path is checked again before reuse.
  EXPECT_EQ(searches_, 2);
}

TEST_F(BinaryCacheTest, NotFoundIsRememberedForThirtySeconds) {
  auto cache = make_cache();
  EXPECT_EQ(resolve(cache, "codex"), std::nullopt);
  install("codex", "/usr/bin/codex");  // installed 10 s after the failed look-up
  now_ += 10s;
  EXPECT_EQ(resolve(cache, "codex"), std::nullopt);
  now_ += 19s + 999ms;  // 29.999 s: whole seconds 29
  EXPECT_EQ(resolve(cache, "codex"), std::nullopt);
  EXPECT_EQ(searches_, 1);
  // The limit is inclusive: 10 s + 19.999 s + 0.001 s is exactly 30 s, which already allows a new
  // search.
  now_ += 1ms;  // 30 s
  EXPECT_EQ(resolve(cache, "codex"), "/usr/bin/codex");
  EXPECT_EQ(searches_, 2);
}

TEST_F(BinaryCacheTest, ClearingForgetsNotFoundAtOnce) {
  auto cache = make_cache();
  EXPECT_EQ(resolve(cache, "agy"), std::nullopt);
  install("agy", "/home/u/.local/bin/agy");
  // The clock has not moved since the miss, so only the clearing can make the next call search
  // again.
  cache.clear();
  EXPECT_EQ(resolve(cache, "agy"), "/home/u/.local/bin/agy");
}

TEST_F(BinaryCacheTest, KeysAreExactNames) {
  auto cache = make_cache();
  install("claude", "/bin/claude");
  EXPECT_EQ(resolve(cache, "Claude"), std::nullopt);
  EXPECT_EQ(resolve(cache, "claude"), "/bin/claude");
  EXPECT_EQ(searches_, 2);
}

// ---- POSIX search ----

SearchEnvironment fake_env(std::map<std::string, std::string> vars, std::set<std::string> files) {
  // Both lambdas own copies of their data, so the environment stays valid after the arguments are
  // gone. An unknown variable gives nullopt, not an empty string.
  return SearchEnvironment{[vars](std::string_view name) -> std::optional<std::string> {
                             auto it = vars.find(std::string(name));
                             if (it == vars.end()) return std::nullopt;
                             return it->second;
                           },
                           [files](const std::string& p) { return files.count(p) > 0; }};
}

TEST(PosixSearch, HomeFoldersInOrder) {
  // Without HOME the whole list is skipped, even the absolute /usr/local/bin entry that is found
  // further down once HOME is set.
  EXPECT_EQ(search_posix_home_folders("agy", fake_env({}, {"/usr/local/bin/agy"})), std::nullopt)
      << "nothing without HOME";
  EXPECT_EQ(search_posix_home_folders(
                "agy", fake_env({{"HOME", "/h"}}, {"/usr/local/bin/agy", "/h/.npm-global/bin/agy",
                                                   "/h/.gemini/antigravity/bin/agy"})),
            "/h/.gemini/antigravity/bin/agy");
  // .cargo sorts before .local in the fake's set, so this result can only come from the search's
  // own folder order.
  EXPECT_EQ(search_posix_home_folders("codex", fake_env({{"HOME", "/h"}}, {"/h/.cargo/bin/codex",
                                                                           "/h/.local/bin/codex"})),
            "/h/.local/bin/codex");
  EXPECT_EQ(
      search_posix_home_folders("claude", fake_env({{"HOME", "/h"}}, {"/usr/local/bin/claude"})),
      "/usr/local/bin/claude");
}

TEST(PosixSearch, FirstNonBlankLine) {
  // Empty and space-only lines are skipped, the first real line is trimmed, and the lines after it
  // are ignored.
  EXPECT_EQ(first_nonblank_line("\n  \n /usr/bin/sh \n/other\n"), "/usr/bin/sh");
  EXPECT_EQ(first_nonblank_line(" \n"), std::nullopt);
}

class RealDiscoveryTest : public test_support::TempHomeTest {
 protected:
  Runtime& rt_ = test_support::shared_runtime();
};

TEST_F(RealDiscoveryTest, FindsToolsOnPathAndInHomeFolders) {
  auto sh = rt_.block_on(resolve_binary_uncached("sh"));
  ASSERT_TRUE(sh);
  EXPECT_TRUE(std::filesystem::is_regular_file(*sh)) << *sh;

  const std::string name = "vrr-discovery-probe-tool";
  // This miss shows that the later hit comes from the file created below. No clearing is needed
  // between the two, as nothing is remembered.
  EXPECT_EQ(rt_.block_on(resolve_binary_uncached(name)), std::nullopt);
  auto bin = home_.path() / ".local" / "bin";
  std::filesystem::create_directories(bin);
  std::ofstream(bin / name) << "#!/bin/sh\n";
  std::filesystem::permissions(bin / name, std::filesystem::perms::owner_all);
  EXPECT_EQ(rt_.block_on(resolve_binary_uncached(name)), (bin / name).string());
}

TEST_F(RealDiscoveryTest, CachedLookupSeesANewToolAfterClear) {
  const std::string name = "vrr-discovery-cached-tool";
  // The cache behind resolve_binary is shared by the whole process, so entries from earlier tests
  // must go first.
  clear_binary_cache();
  EXPECT_EQ(rt_.block_on(resolve_binary(name)), std::nullopt);
  auto bin = home_.path() / ".local" / "bin";
  std::filesystem::create_directories(bin);
  std::ofstream(bin / name) << "#!/bin/sh\n";
  EXPECT_EQ(rt_.block_on(resolve_binary(name)), std::nullopt) << "not found is remembered";
  clear_binary_cache();
  EXPECT_EQ(rt_.block_on(resolve_binary(name)), (bin / name).string());
}

// ---- Windows rules, over a fake environment and registry ----

RegistryPathReader fake_registry(std::optional<std::string> user,
                                 std::optional<std::string> machine) {
  // Root and key must match as a pair; the user key under LocalMachine, for example, reads as
  // missing.
  return [=](RegistryRoot root, std::string_view key) -> std::optional<std::string> {
    if (root == RegistryRoot::CurrentUser && key == kUserEnvironmentKey) return user;
    if (root == RegistryRoot::LocalMachine && key == kMachineEnvironmentKey) return machine;
    return std::nullopt;
  };
}

TEST(WindowsPath, ExpandsPercentReferences) {
  auto env = fake_env({{"USERPROFILE", "C:\\Users\\ana"}, {"X", "1"}}, {});
  struct Case {
    std::string in, out;
  };
  // Only a known name between two percent signs is replaced. Unknown names, the empty name in a%%b
  // and a lone percent sign stay as written, while %X%%X% is two adjacent references and gives 11.
  const Case cases[] = {
      {"%USERPROFILE%\\bin", "C:\\Users\\ana\\bin"},
      {"%UNDEFINED_VAR%\\bin", "%UNDEFINED_VAR%\\bin"},
      {"a%%b", "a%%b"},
      {"%X%%X%", "11"},
      {"C:\\50%\\x", "C:\\50%\\x"},
      {"%X%\\%open", "1\\%open"},
  };
  for (const auto& c : cases) EXPECT_EQ(expand_percent_vars(c.in, env.get_env), c.out) << c.in;
}

TEST(WindowsPath, MergesUserProcessAndMachinePathsWithoutDuplicates) {
  auto env = fake_env({{"USERPROFILE", "C:\\Users\\ana"},
                       {"PATH", "C:\\Users\\ana\\AppData\\Roaming\\npm;C:\\Tools; ;C:\\WINDOWS"}},
                      {});
  auto reg = fake_registry(" %USERPROFILE%\\AppData\\Roaming\\npm\\ ;%UNDEFINED_VAR%\\bin",
                           "C:\\Windows\\;C:\\Windows\\System32;c:\\tools\\\\");
  EXPECT_EQ(build_fresh_windows_path(env, reg),
            "C:\\Users\\ana\\AppData\\Roaming\\npm;%UNDEFINED_VAR%\\bin;C:\\Tools;C:\\WINDOWS;"
            "C:\\Windows\\System32");
  EXPECT_EQ(build_fresh_windows_path(fake_env({}, {}), fake_registry(std::nullopt, " ; ")),
            std::nullopt);
}

TEST(WindowsSearch, PrefersExeAnywhereThenFirstHitInSuffixOrder) {
  auto reg = fake_registry(std::nullopt, std::nullopt);
  // The .exe in the second folder beats the .cmd in the first, so a folder's position matters less
  // than the .exe suffix.
  auto env = fake_env({{"PATH", "C:\\first;C:\\second"}},
                      {"C:\\first\\claude.cmd", "C:\\second\\claude.exe"});
  EXPECT_EQ(search_windows("claude", env, reg), "C:\\second\\claude.exe");

  env = fake_env({{"PATH", "C:\\one"}}, {"C:\\one\\codex.bat", "C:\\one\\codex.cmd"});
  EXPECT_EQ(search_windows("codex", env, reg), "C:\\one\\codex.cmd");

  env = fake_env({{"PATH", "C:\\a;C:\\b"}}, {"C:\\a\\agy", "C:\\b\\agy.bat"});
  EXPECT_EQ(search_windows("agy", env, reg), "C:\\a\\agy") << "first non-.exe hit wins";

  env = fake_env({{"PATH", "C:\\one"}}, {"C:\\one\\claude.exe"});
  EXPECT_EQ(search_windows("claude.exe", env, reg), "C:\\one\\claude.exe")
      << "found through the empty suffix";

  // Quoted path entries (with a ';' inside) are single folders.
  env = fake_env({{"PATH", "\"C:\\odd;dir\";C:\\x"}}, {"C:\\odd;dir\\claude.exe"});
  // Splitting at every semicolon would break this entry into two useless pieces. The quotes hold
  // it together and are removed before the file name is added.
  EXPECT_EQ(search_windows("claude", env, fake_registry(std::nullopt, std::nullopt)),
            "C:\\odd;dir\\claude.exe");
}

TEST(WindowsSearch, FallsBackToPerUserInstallFolders) {
  auto reg = fake_registry(std::nullopt, std::nullopt);
  // PATH names a folder without files, so the hits below must come from the per-user folders.
  auto env = fake_env({{"PATH", "C:\\none"},
                       {"USERPROFILE", "C:\\Users\\a"},
                       {"LOCALAPPDATA", "C:\\L"},
                       {"APPDATA", "C:\\R"}},
                      {"C:\\Users\\a\\.codex\\packages\\standalone\\current\\bin\\codex.exe",
                       "C:\\R\\npm\\codex.cmd", "C:\\L\\Programs\\Antigravity\\bin\\agy.exe",
                       "C:\\R\\npm\\agy.cmd", "C:\\R\\npm\\claude.bat", "C:\\R\\npm\\claude.cmd"});
  EXPECT_EQ(search_windows("codex", env, reg),
            "C:\\Users\\a\\.codex\\packages\\standalone\\current\\bin\\codex.exe");
  EXPECT_EQ(search_windows("agy", env, reg), "C:\\L\\Programs\\Antigravity\\bin\\agy.exe");
  EXPECT_EQ(search_windows("claude", env, reg), "C:\\R\\npm\\claude.cmd");
  EXPECT_EQ(search_windows("missing", env, reg), std::nullopt);
}

// Writes each unit low byte first, so U+00E7 becomes E7 00, then adds extra_nuls terminators of
// two bytes each.
std::string utf16le(std::u16string_view s, int extra_nuls = 1) {
  std::string out;
  for (char16_t c : s) {
    out.push_back(static_cast<char>(c & 0xFF));
    out.push_back(static_cast<char>(c >> 8));
  }
  for (int i = 0; i < extra_nuls; ++i) out.append(2, '\0');
  return out;
}

TEST(WindowsRegistry, DecodesOnlyStringValues) {
  EXPECT_EQ(decode_registry_path_value(1, utf16le(u"  C:\\a;C:\\b  ")), "C:\\a;C:\\b");
  EXPECT_EQ(decode_registry_path_value(2, utf16le(u"%USERPROFILE%\\bin", 3)), "%USERPROFILE%\\bin")
      << "REG_EXPAND_SZ is not expanded here";
  // The explicit length keeps the three zero bytes; without it the string would end after the
  // first byte.
  EXPECT_EQ(decode_registry_path_value(4, std::string("\x01\0\0\0", 4)), std::nullopt)
      << "REG_DWORD";
  EXPECT_EQ(decode_registry_path_value(1, ""), std::nullopt);
  EXPECT_EQ(decode_registry_path_value(1, utf16le(u"", 2)), std::nullopt);
  // The bytes are E7 00 62 00 63. One added zero completes the last unit, so the c is not lost.
  EXPECT_EQ(decode_registry_path_value(1, utf16le(u"\u00e7b", 0) + "c"), "\u00e7bc")
      << "odd size: zero-filled to even";
  // The bytes 00 D8 form the unit 0xD800, a high surrogate with no partner; the a before it is
  // kept.
  EXPECT_EQ(decode_registry_path_value(1, utf16le(u"a", 0) + std::string("\x00\xD8", 2)),
            "a\xEF\xBF\xBD")
      << "unpaired surrogate becomes U+FFFD";
}

}  // namespace
}  // namespace vrr::providers
