// A whole sync over a folder tree: the tools' files before, the exact files after one sync,
// and a second sync that changes nothing (not even a modification time).

#include "mcp/configure.hpp"
#include "fakes/test_env.hpp"
#include "mcp/mcp_texts.hpp"
#include "mcp/workspace_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace vrr::mcp {
namespace {

namespace fs = std::filesystem;

using Files = std::map<std::string, std::string>;

// The entries as they are written for key "k-1", secret "s-1" and the hosted address.
const std::string kClaudeEntry =
    "{\n      \"headers\": {\n        \"x-api-key\": \"k-1\",\n        \"x-secret-key\": "
    "\"s-1\"\n      },\n      \"type\": \"http\",\n      \"url\": "
    "\"https://mcp.vontari.com/mcp\"\n    }";
// This form has `serverUrl` and no `type`, unlike the Claude one. Members are in alphabetical
// order, and the indentation is that of an entry two levels deep, so the text can be put straight
// into a whole file.
const std::string kAgyEntry =
    "{\n      \"headers\": {\n        \"x-api-key\": \"k-1\",\n        \"x-secret-key\": "
    "\"s-1\"\n      },\n      \"serverUrl\": \"https://mcp.vontari.com/mcp\"\n    }";
// The file ends at the closing brace with no line break after it. The tests compare whole texts,
// so an added line break would fail them.
const std::string kClaudeOnly =
    "{\n  \"mcpServers\": {\n    \"vontari\": " + kClaudeEntry + "\n  }\n}";
const std::string kAgyOnly =
    "{\n  \"mcpServers\": {\n    \"vontari-mcp\": " + kAgyEntry + "\n  }\n}";
const std::string kCodexTable =
    "[mcp_servers.vontari]\nurl = \"https://mcp.vontari.com/mcp\"\nhttp_headers = { x-api-key = "
    "\"k-1\", x-secret-key = \"s-1\" }\n";

// Labels name the usual place of a file, not the path written: they stay the same when a tool's
// variable moves its folder.
const std::string kAgyLabel = "Antigravity (~/.gemini/antigravity/mcp_config.json)";
const std::string kAgyGlobalLabel = "Antigravity Global (~/.gemini/config/mcp_config.json)";
const std::string kClaudeLabel = "Claude Code (~/.claude.json)";
const std::string kClaudeMcpLabel = "Claude Code (~/.claude/mcp.json)";
const std::string kWorkspaceLabel = "Claude Code Workspace (.mcp.json)";
const std::string kAgentsLabel = "Workspace Agents (.agents/mcp_config.json)";
const std::string kCodexLabel = "OpenAI Codex (~/.codex/config.toml)";

// The five files a sync creates in an empty home.
Files fresh_home() {
  // The two workspace files are absent on purpose: a sync updates them when they exist but does
  // not create them.
  return {{"home/.gemini/antigravity/mcp_config.json", kAgyOnly},
          {"home/.gemini/config/mcp_config.json", kAgyOnly},
          {"home/.claude.json", kClaudeOnly},
          {"home/.claude/mcp.json", kClaudeOnly},
          {"home/.codex/config.toml", kCodexTable}};
}
// The order counts, because the lists are compared as a whole. Labels of workspace files come just
// before the Codex one at the end.
const std::vector<std::string> kFiveLabels = {kAgyLabel, kAgyGlobalLabel, kClaudeLabel,
                                              kClaudeMcpLabel, kCodexLabel};

// Text alone cannot show that a file was left alone. A new inode reveals a file replaced by
// another with the same text, and the modification time reveals one rewritten in place.
struct FileState {
  std::string text;
  struct timespec mtime {};
  ino_t inode = 0;
  mode_t mode = 0;
};

// Reads the regular files below `root`, keyed by their path relative to it. Folders are not
// recorded, so a test that cares about them must check them itself.
std::map<std::string, FileState> snapshot(const fs::path& root) {
  std::map<std::string, FileState> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    struct stat st {};
    ::stat(e.path().c_str(), &st);
    // The mask drops the file type from the mode and keeps the permission bits, so the result can
    // be compared with values such as 0600.
    out[fs::relative(e.path(), root).string()] = {ss.str(), st.st_mtim, st.st_ino,
                                                  st.st_mode & 07777};
  }
  return out;
}

// Drops inode, time and mode so that a snapshot can be compared with the expected files in one
// step. A file too many fails that comparison just as a missing one does.
Files texts(const std::map<std::string, FileState>& s) {
  Files out;
  for (const auto& [k, v] : s) out[k] = v.text;
  return out;
}

// Gives each test its own root with an empty `home` and `work` folder. The folders that the tools'
// variables can move are left unset in `where_`, so the defaults below `home` apply.
class McpSync : public ::testing::Test {
 protected:
  McpSync() {
    where_.home = root_.path() / "home";
    where_.cwd = root_.path() / "work";
    fs::create_directories(where_.home);
    fs::create_directories(where_.cwd);
  }
  // Paths are relative to the test's root, so they start with "home/" or "work/". Missing parent
  // folders are created, and binary mode keeps "\r\n" as given.
  void put(const Files& files) {
    for (const auto& [rel, text] : files) {
      fs::create_directories((root_.path() / rel).parent_path());
      std::ofstream(root_.path() / rel, std::ios::binary) << text;
    }
  }
  std::vector<std::string> sync() {
    return configure_mcp_targets(where_, "k-1", "s-1", "https://api.vontari.com", std::nullopt);
  }

  test::TempDir root_{"vrr-mcp"};
  McpLocations where_;
};

// One row of the sync table: the files put in place, all files expected afterwards and the labels
// returned. The optional folders come last with defaults, so most rows can leave them out.
struct Case {
  const char* name;
  Files before;
  Files after;
  std::vector<std::string> labels;
  // Folders moved by the tools' variables, relative to the test's root.
  std::optional<std::string> antigravity_dir = {}, claude_dir = {}, codex_home = {};
};

// Most rows start from `fresh_home` and change only the files that differ, because a sync also
// creates whichever of the five home files are missing.
std::vector<Case> cases() {
  std::vector<Case> all;
  all.push_back({"nothing present", {}, fresh_home(), kFiveLabels});

  // A file with nothing but white space counts as one without settings, not as broken JSON, so it
  // receives the entry. The two workspace files exist here and are therefore filled too.
  Files empty = {{"home/.gemini/antigravity/mcp_config.json", ""},
                 {"home/.gemini/config/mcp_config.json", "  \n"},
                 {"home/.claude.json", ""},
                 {"home/.claude/mcp.json", ""},
                 {"home/.codex/config.toml", ""},
                 {"work/.mcp.json", ""},
                 {"work/.agents/mcp_config.json", "\n"}};
  Files empty_after = fresh_home();
  empty_after["work/.mcp.json"] = kClaudeOnly;
  empty_after["work/.agents/mcp_config.json"] = kAgyOnly;
  all.push_back({"empty files, workspace files present",
                 empty,
                 empty_after,
                 {kAgyLabel, kAgyGlobalLabel, kClaudeLabel, kClaudeMcpLabel, kWorkspaceLabel,
                  kAgentsLabel, kCodexLabel}});

  // JSON files are parsed and written anew, TOML is edited in place. The one-line JSON therefore
  // comes back indented with its members sorted, `autoUpdates` first and `numStartups` last, while
  // the Codex lines return byte for byte.
  Files others = {
      {"home/.claude.json",
       R"({"numStartups":3,"mcpServers":{"github":{"type":"http","url":"https://gh"}},"autoUpdates":false})"},
      {"home/.codex/config.toml",
       "model = \"o3\"\n\n[mcp_servers.docs]\ncommand = \"npx\"\nargs = [\"-y\", \"docs\"]\n"},
      {"home/.gemini/antigravity/mcp_config.json",
       "{\n\"mcpServers\": {\"fs\": {\"command\": \"fs-server\"}}\n}\n"}};
  Files others_after = fresh_home();
  others_after["home/.claude.json"] =
      "{\n  \"autoUpdates\": false,\n  \"mcpServers\": {\n    \"github\": {\n      \"type\": "
      "\"http\",\n      \"url\": \"https://gh\"\n    },\n    \"vontari\": " +
      kClaudeEntry + "\n  },\n  \"numStartups\": 3\n}";
  others_after["home/.codex/config.toml"] =
      "model = \"o3\"\n\n[mcp_servers.docs]\ncommand = \"npx\"\nargs = [\"-y\", \"docs\"]\n\n" +
      kCodexTable;
  others_after["home/.gemini/antigravity/mcp_config.json"] =
      "{\n  \"mcpServers\": {\n    \"fs\": {\n      \"command\": \"fs-server\"\n    },\n    "
      "\"vontari-mcp\": " +
      kAgyEntry + "\n  }\n}";
  all.push_back({"other servers and settings", others, others_after, kFiveLabels});

  // An old entry is replaced as a whole, not merged: `disabled`, `enabled = false` and the old
  // `sse` type do not survive.
  Files older = {
      {"home/.claude/mcp.json",
       R"({"mcpServers":{"vontari":{"type":"sse","url":"https://old","headers":{"x-api-key":"old"}}}})"},
      {"home/.gemini/config/mcp_config.json",
       R"({"mcpServers":{"vontari-mcp":{"serverUrl":"https://old","disabled":true}}})"},
      {"home/.codex/config.toml",
       "# my codex\n[mcp_servers.vontari]\nurl = \"https://old\"\nenabled = false\n\n"
       "[mcp_servers.vontari.env]\nTOKEN = \"x\"\n\n# keep me\n[tui]\nnotifications = true\n"},
      // Written by earlier versions: removed when it held only the runner's entry.
      {"home/.codex/mcp.json", R"({"mcpServers":{"vontari":{"url":"https://old"}}})"}};
  // Leaving `home/.codex/mcp.json` out of the expected files is the check that it was deleted.
  Files older_after = fresh_home();
  // Two blank lines precede "# keep me": the one after the old entry and the one after its removed
  // `env` table both stay.
  older_after["home/.codex/config.toml"] =
      "# my codex\n" + kCodexTable + "\n\n# keep me\n[tui]\nnotifications = true\n";
  all.push_back({"older vontari entries", older, older_after, kFiveLabels});

  // "[1, 2]" is valid JSON but not an object, so it has no place for the servers and is treated
  // like a broken file.
  Files invalid = {{"home/.claude.json", "{\"mcpServers\": {"},
                   {"home/.gemini/antigravity/mcp_config.json", "[1, 2]"},
                   {"home/.codex/config.toml", "[mcp_servers.vontari\nurl = 1\n"},
                   {"work/.mcp.json", "not json"},
                   {"home/.codex/mcp.json", "{broken"}};
  Files invalid_after = fresh_home();
  for (const auto& [k, v] : invalid) invalid_after[k] = v;
  // A file that could not be edited yields no label. The two labels left belong to the files that
  // were missing and could be created, so one bad file does not stop the others.
  all.push_back({"invalid files stay as they are",
                 invalid,
                 invalid_after,
                 {kAgyGlobalLabel, kClaudeMcpLabel}});

  // The byte order mark, the comments and the quoting stay. The entry was a dotted key under
  // `[mcp_servers]`, so that line goes and the new table follows at the end, with the file's
  // "\r\n" breaks.
  Files odd = {{"home/.codex/config.toml",
                "\xEF\xBB\xBF# Codex\r\nmodel = 'o3'  # quoted\r\n\r\n[mcp_servers]\r\n"
                "vontari.url = \"https://old\"\r\nother = { command = \"x\" }\r\n"}};
  Files odd_after = fresh_home();
  odd_after["home/.codex/config.toml"] =
      "\xEF\xBB\xBF# Codex\r\nmodel = 'o3'  # quoted\r\n\r\n[mcp_servers]\r\n"
      "other = { command = \"x\" }\r\n\r\n"
      "[mcp_servers.vontari]\r\nurl = \"https://mcp.vontari.com/mcp\"\r\nhttp_headers = { "
      "x-api-key = \"k-1\", x-secret-key = \"s-1\" }\r\n";
  all.push_back(
      {"TOML with comments, odd layout and Windows line breaks", odd, odd_after, kFiveLabels});

  // This old file also lists another server, so it must be kept with only the `vontari` member
  // taken out. It is looked for in the moved Codex folder, not below `home`.
  Files moved_before = {
      {"codex-home/mcp.json", R"({"mcpServers":{"vontari":{},"keep":{"url":"k"}}})"}};
  // Moving the Antigravity folder affects only its own file; the global one stays in
  // `home/.gemini/config`. With a moved Claude folder, both Claude files lie directly inside it.
  Files moved = {{"agy/mcp_config.json", kAgyOnly},
                 {"home/.gemini/config/mcp_config.json", kAgyOnly},
                 {"claude-cfg/.claude.json", kClaudeOnly},
                 {"claude-cfg/mcp.json", kClaudeOnly},
                 {"codex-home/config.toml", kCodexTable},
                 {"codex-home/mcp.json",
                  "{\n  \"mcpServers\": {\n    \"keep\": {\n      \"url\": \"k\"\n    }\n  }\n}"}};
  all.push_back({"folders moved by the tools' variables", moved_before, moved, kFiveLabels, "agy",
                 "claude-cfg", "codex-home"});
  return all;
}

// Runs each row twice over the same tree. The first sync must give the expected files and labels;
// the second must return the same labels and touch nothing.
TEST_F(McpSync, FilesAfterOneAndTwoSyncs) {
  const fs::path root = root_.path();
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // The rows share one root, so the leftovers of the row before must go first. Otherwise they
    // would show up in the snapshot as extra files.
    fs::remove_all(root / "home");
    fs::remove_all(root / "work");
    for (const char* moved : {"agy", "claude-cfg", "codex-home"}) fs::remove_all(root / moved);
    fs::create_directories(root / "home");
    fs::create_directories(root / "work");
    put(c.before);
    // Works on a copy, so that the folders moved in one row do not carry over to the next.
    McpLocations where = where_;
    if (c.antigravity_dir) where.antigravity_dir = root / *c.antigravity_dir;
    if (c.claude_dir) where.claude_dir = root / *c.claude_dir;
    if (c.codex_home) where.codex_home = root / *c.codex_home;

    auto labels =
        configure_mcp_targets(where, "k-1", "s-1", "https://api.vontari.com", std::nullopt);
    EXPECT_EQ(labels, c.labels);
    auto first = snapshot(root);
    EXPECT_EQ(texts(first), c.after);

    auto again =
        configure_mcp_targets(where, "k-1", "s-1", "https://api.vontari.com", std::nullopt);
    EXPECT_EQ(again, c.labels);
    auto second = snapshot(root);
    // Stops the test if the files differ, because the lookups below use `[]`, which would add an
    // empty state for a missing file.
    ASSERT_EQ(texts(second), c.after);
    for (const auto& [file, state] : first) {
      // Equal text is not enough here: a sync that finds the entry up to date must not write at
      // all.
      EXPECT_EQ(second[file].inode, state.inode) << file << " replaced again";
      EXPECT_EQ(second[file].mtime.tv_sec, state.mtime.tv_sec) << file;
      EXPECT_EQ(second[file].mtime.tv_nsec, state.mtime.tv_nsec) << file;
    }
  }
}

TEST_F(McpSync, EveryFileHoldingTheSecretIsOwnerOnlyCreatedOrNot) {
  // An existing file loses what others could read (it now holds the secret), keeps the rest.
  put({{"home/.claude.json", "{}"}, {"home/.claude/mcp.json", "{}"}});
  fs::permissions(root_.path() / "home/.claude.json", fs::perms(0644));
  // Mode 0700 gives nothing to others, so it has to stay as it is, owner's execute bit included.
  // The 0644 file beside it must drop to 0600.
  fs::permissions(root_.path() / "home/.claude/mcp.json", fs::perms(0700));
  EXPECT_EQ(sync(), kFiveLabels);
  auto files = snapshot(root_.path());
  for (const auto& [file, state] : files) {
    // The loop also covers the files the sync has just created, which must have mode 0600 whatever
    // the process's umask is.
    EXPECT_EQ(state.mode, file == "home/.claude/mcp.json" ? 0700u : 0600u) << file;
  }
  EXPECT_EQ(files["home/.claude.json"].text, kClaudeOnly);
  // New folders are private too.
  struct stat st {};
  ASSERT_EQ(::stat((root_.path() / "home/.codex").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Replacing the link itself with a new file would cut the home folder off from the dotfiles
// folder. The link must remain, and its target must gain the entry while keeping `theme`.
TEST_F(McpSync, ALinkedSettingsFileIsReplacedAtItsTarget) {
  // Settings kept in a dotfiles folder and linked into the home folder.
  put({{"dotfiles/claude.json", R"({"theme":"dark"})"}});
  fs::create_symlink(root_.path() / "dotfiles/claude.json", where_.home / ".claude.json");
  EXPECT_EQ(sync(), kFiveLabels);
  EXPECT_TRUE(fs::is_symlink(where_.home / ".claude.json"));
  auto files = snapshot(root_.path());
  EXPECT_NE(files["dotfiles/claude.json"].text.find("\"theme\": \"dark\""), std::string::npos);
  EXPECT_NE(files["dotfiles/claude.json"].text.find("\"vontari\""), std::string::npos);
}

TEST(WorkspaceFile, RefusesLinksOutTheFolderAndOtherOwners) {
  using enum WorkspaceRefusal;
  struct Row {
    const char* root;
    const char* real;
    std::optional<unsigned> owner;
    WorkspaceRefusal want;
  };
  // The last argument of the call, 1000, is the current user. "/w/repo-2" begins with the text
  // "/w/repo" but is another folder, so comparing plain prefixes would not do; a trailing slash on
  // the root must make no difference. The parent folder "/w" counts as outside, and an unknown
  // owner is no reason to refuse.
  const Row rows[] = {
      {"/w/repo", "/w/repo/.mcp.json", 1000, None},
      {"/w/repo", "/w/repo/.agents/mcp_config.json", 1000, None},
      {"/w/repo/", "/w/repo/.mcp.json", 1000, None},
      {"/w/repo", "/w/repo/.mcp.json", std::nullopt, None},
      {"/w/repo", "/w/repo/.mcp.json", 0, NotOwned},
      {"/w/repo", "/w/repo-2/.mcp.json", 1000, LinksOutside},
      {"/w/repo", "/home/me/.bashrc", 1000, LinksOutside},
      {"/w/repo", "/w", 1000, LinksOutside},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.root) + " " + r.real);
    EXPECT_EQ(workspace_file_refusal(r.root, r.real, r.owner, 1000), r.want);
  }
  // Notes and labels travel in the same list of strings, so a caller must be able to tell them
  // apart by their text alone.
  EXPECT_TRUE(is_skip_note(workspace_skip_note(kWorkspaceLabel, NotOwned)));
  EXPECT_FALSE(is_skip_note(kWorkspaceLabel));
}

// A cloned repository chooses what its `.mcp.json` is; the secret goes only into the user's
// own file inside the working folder, and leaves it readable by the owner only.
TEST_F(McpSync, WorkspaceFilesTakeTheSecretOnlyWhenTheyAreTheUsersOwn) {
  const fs::path root = root_.path();
  const fs::path work = where_.cwd;
  struct WsCase {
    const char* name;
    std::function<void()> setup;
    std::string report;   // the workspace line of the sync's list; empty: none
    std::string written;  // the file that receives the entry, relative to the root
  };
  // A refused file still gets a line in the sync's list: this note stands where the label would
  // be.
  const std::string outside_note =
      workspace_skip_note(kWorkspaceLabel, WorkspaceRefusal::LinksOutside);
  // Each setup builds its tree in freshly emptied folders. Together the rows cover a link on the
  // file, a link on its parent folder and a link whose target does not exist yet.
  const std::vector<WsCase> rows = {
      {"plain file shared with others",
       [&] {
         put({{"work/.mcp.json", "{}"}});
         fs::permissions(work / ".mcp.json", fs::perms(0644));
       },
       kWorkspaceLabel, "work/.mcp.json"},
      {"link to a file inside the folder",
       [&] {
         put({{"work/conf/mcp.json", "{}"}});
         fs::permissions(work / "conf/mcp.json", fs::perms(0664));
         fs::create_symlink("conf/mcp.json", work / ".mcp.json");
       },
       kWorkspaceLabel, "work/conf/mcp.json"},
      {"link to a file outside the folder",
       [&] {
         put({{"outside/notes.json", "{}"}});
         fs::create_symlink(root / "outside/notes.json", work / ".mcp.json");
       },
       outside_note, ""},
      {"dangling link outside the folder",
       [&] { fs::create_symlink(root / "outside/new.json", work / ".mcp.json"); }, outside_note,
       ""},
      {"agents folder linked outside",
       [&] {
         put({{"outside/agents/mcp_config.json", "{}"}});
         fs::create_symlink(root / "outside/agents", work / ".agents");
       },
       workspace_skip_note(kAgentsLabel, WorkspaceRefusal::LinksOutside), ""},
      {"file of another user",
       [&] {
         put({{"work/.mcp.json", "{}"}});
         // Only root may give a file away, so the loop below leaves this row out for other users.
         if (::geteuid() == 0) (void)::chown((work / ".mcp.json").c_str(), 65534, 65534);
       },
       workspace_skip_note(kWorkspaceLabel, WorkspaceRefusal::NotOwned), ""},
  };
  for (const WsCase& c : rows) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "file of another user" && ::geteuid() != 0) continue;
    // `outside` is cleared as well, since it holds the targets of the links from earlier rows.
    for (const char* dir : {"home", "work", "outside"}) fs::remove_all(root / dir);
    fs::create_directories(where_.home);
    fs::create_directories(work);
    c.setup();
    auto before = snapshot(root);

    std::vector<std::string> want = kFiveLabels;
    // Inserts the line before the last label, the Codex one, which is where the sync reports
    // workspace files.
    want.insert(want.end() - 1, c.report);
    EXPECT_EQ(sync(), want);

    auto after = snapshot(root);
    for (const auto& [file, state] : before) {
      if (file == c.written) continue;
      EXPECT_EQ(after[file].text, state.text) << file;
      EXPECT_EQ(after[file].mode, state.mode) << file;
    }
    // Writing through the dangling link would create this file. The loop above would miss it, as
    // it visits only files that existed before the sync.
    EXPECT_FALSE(fs::exists(root / "outside/new.json"));
    // Refused rows have an empty `written`. For the others the entry goes into the real file, and
    // modes 0644 and 0664 both become 0600.
    if (!c.written.empty()) {
      EXPECT_EQ(after[c.written].text, kClaudeOnly);
      EXPECT_EQ(after[c.written].mode, 0600u);
    }
  }
}

// A settings file that exists but cannot be read must not be treated as absent, since creating it
// anew would lose what it holds. The missing label shows that the sync passed it over.
TEST_F(McpSync, UnreadableFilesAreNotTakenForMissingOnes) {
  // A folder where a settings file should be.
  fs::create_directories(where_.home / ".claude.json");
  auto labels = sync();
  EXPECT_EQ(std::count(labels.begin(), labels.end(), kClaudeLabel), 0);
  EXPECT_TRUE(fs::is_directory(where_.home / ".claude.json"));
  // Removes the folder so that the second half starts without it. `fs::remove` throws on a folder
  // that is not empty, so this also shows that nothing was written inside.
  fs::remove(where_.home / ".claude.json");

  // Root reads files whatever their mode, so the second half would prove nothing. The checks above
  // have already run by then.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  put({{"home/.claude/mcp.json", R"({"keep":true})"}});
  fs::permissions(root_.path() / "home/.claude/mcp.json", fs::perms::none);
  labels = sync();
  // Access is given back before the checks, because the snapshot has to read the file.
  fs::permissions(root_.path() / "home/.claude/mcp.json", fs::perms(0600));
  EXPECT_EQ(std::count(labels.begin(), labels.end(), kClaudeMcpLabel), 0);
  EXPECT_EQ(snapshot(root_.path())["home/.claude/mcp.json"].text, R"({"keep":true})");
}

// Here the locations come from environment variables instead of `where_`, so each variable that
// could steer the sync is set or removed first. Otherwise the settings of the machine running the
// test would decide where files go.
TEST_F(McpSync, ReadsTheProcessEnvironment) {
  test::ScopedEnv profile("USERPROFILE", "");
  test::ScopedEnv home("HOME", where_.home.string());
  // The spaces around the path must be trimmed: the file is expected at "cx/config.toml" below the
  // root.
  test::ScopedEnv codex("CODEX_HOME", "  " + (root_.path() / "cx").string() + "  ");
  // A value of spaces only counts as not set, so the Claude file is expected in the home folder.
  test::ScopedEnv claude("CLAUDE_CONFIG_DIR", "   ");
  test::ScopedEnv agy("ANTIGRAVITY_APP_DATA_DIR", std::nullopt);
  // An address given by this variable wins over the one derived from the server address passed to
  // the call, and its spaces are trimmed too.
  test::ScopedEnv url("VONTARI_MCP_URL", " http://own/mcp ");
  auto labels = configure_all_mcp("k", "s", "http://LocalHost:9000");
  EXPECT_EQ(labels.size(), 5u);
  auto files = texts(snapshot(root_.path()));
  // Checks that the file exists before `[]` reads it, since `[]` would add an empty text for a
  // missing one and hide the real cause.
  ASSERT_EQ(files.count("cx/config.toml"), 1u);
  EXPECT_NE(files["cx/config.toml"].find("url = \"http://own/mcp\""), std::string::npos);
  EXPECT_EQ(files.count("home/.claude.json"), 1u);
}

}  // namespace
}  // namespace vrr::mcp
