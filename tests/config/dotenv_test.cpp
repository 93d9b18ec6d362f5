/*
 * Checks how `.env` text becomes environment variables, from parsing through choosing a file to
 * merging it. The parser and the two search rules, folder order and file ownership with mode, are
 * tested on plain values, without touching the disk. The merge tests then build real folders in a
 * TempDir and read the outcome back from the process environment. Because that environment is
 * shared by the whole process, each merge test clears its VRR_T_ names through an EnvGuard before
 * merging.
 */
#include "config/dotenv.hpp"

#include "config/env_guard.hpp"
#include "util/files.hpp"

#include <gtest/gtest.h>

namespace vrr {
namespace {

using Vars = std::vector<std::pair<std::string, std::string>>;

// Each line shows one rule. A CRLF ending leaves no `\r` in A, and a `#` after spaces starts a
// comment while the one inside `a#b` stays in the value. In C++ source `\\n` is a backslash and an
// n: single quotes keep those two characters, double quotes turn them into a newline.
TEST(ParseDotenv, SimpleQuotedAndCommentedLines) {
  const char* text =
      "# comment\n"
      "A=1\r\n"
      "export B = two words  # trailing\n"
      "C='lit $X \\n'\n"
      "D=\"line\\nnext \\\"q\\\"\"  # c\n"
      "E=\n"
      "F=a#b\n"
      "\n";
  EXPECT_EQ(parse_dotenv(text), (Vars{{"A", "1"},
                                      {"B", "two words"},
                                      {"C", "lit $X \\n"},
                                      {"D", "line\nnext \"q\""},
                                      {"E", ""},
                                      {"F", "a#b"}}));
}

// Each bad line breaks a single rule, and GOOD comes last to prove that parsing goes on after all
// of them.
TEST(ParseDotenv, MalformedLinesAreSkipped) {
  const char* text =
      "no equals sign\n"
      "=value\n"
      "1BAD=x\n"
      "BAD-NAME=x\n"
      "OPEN=\"unterminated\n"
      "TRAIL='x' junk\n"
      "GOOD=yes\n";
  EXPECT_EQ(parse_dotenv(text), (Vars{{"GOOD", "yes"}}));
}

TEST(MergeDotenv, NearestFileAddsOnlyUnsetVariables) {
  testing::TempDir dir;
  auto nested = dir.path() / "a" / "b";
  std::filesystem::create_directories(nested);
  ASSERT_TRUE(
      write_file_atomic(dir.path() / ".env",
                        "VRR_T_PRESET=from-file\nVRR_T_NEW=new\nbroken line\nVRR_T_LATE=late\n"));
  // The search starts in a/b, which has no file, and climbs two levels to the folder passed as
  // home.
  EXPECT_EQ(find_dotenv(nested, dir.path()), dir.path() / ".env");

  // The guard restores only names it has been told about, so variables that merge_dotenv will
  // create must pass through `unset` first. Otherwise they would leak into later tests.
  testing::EnvGuard env;
  env.set("VRR_T_PRESET", "from-env");
  env.unset("VRR_T_NEW");
  env.unset("VRR_T_LATE");
  merge_dotenv(nested, dir.path());
  EXPECT_EQ(get_env("VRR_T_PRESET"), "from-env");
  EXPECT_EQ(get_env("VRR_T_NEW"), "new");
  EXPECT_EQ(get_env("VRR_T_LATE"), "late");

  // A nearer file wins over the one further up.
  ASSERT_TRUE(write_file_atomic(nested / ".env", "VRR_T_NEAR=1\n"));
  env.unset("VRR_T_NEAR");
  env.unset("VRR_T_NEW");
  // Only the nearest file is read, not a blend of both: VRR_T_NEW stays unset although the upper
  // file still defines it.
  merge_dotenv(nested, dir.path());
  EXPECT_EQ(get_env("VRR_T_NEAR"), "1");
  EXPECT_EQ(get_env("VRR_T_NEW"), std::nullopt);
}

TEST(DotenvSearch, FoldersUpToTheHomeFolderOnly) {
  using Dirs = std::vector<std::filesystem::path>;
  struct Row {
    const char* start;
    const char* home;
    Dirs want;
  };
  // A start folder within home yields every folder up to and including home; one outside yields
  // itself alone. The `ann-b` row shows that home is matched by whole path components, since
  // `/vrr-none/home/ann` is also a plain string prefix of it. Trailing slashes make no difference.
  const Row rows[] = {
      {"/vrr-none/home/ann/a/b",
       "/vrr-none/home/ann",
       {"/vrr-none/home/ann/a/b", "/vrr-none/home/ann/a", "/vrr-none/home/ann"}},
      {"/vrr-none/home/ann/a/b/",
       "/vrr-none/home/ann/",
       {"/vrr-none/home/ann/a/b", "/vrr-none/home/ann/a", "/vrr-none/home/ann"}},
      {"/vrr-none/home/ann", "/vrr-none/home/ann", {"/vrr-none/home/ann"}},
      {"/vrr-none/tmp/x/y", "/vrr-none/home/ann", {"/vrr-none/tmp/x/y"}},
      {"/vrr-none/home/ann-b/p", "/vrr-none/home/ann", {"/vrr-none/home/ann-b/p"}},
      {"/vrr-none/home", "/vrr-none/home/ann", {"/vrr-none/home"}},
      {"/vrr-none/a", "/", {"/vrr-none/a", "/vrr-none", "/"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.start) + " in " + r.home);
    EXPECT_EQ(dotenv_search_dirs(r.start, r.home), r.want);
  }
}

TEST(DotenvSearch, OnlyTheUsersOrRootsFilesThatOthersCannotChange) {
  struct Row {
    unsigned owner;
    unsigned mode;
    bool trusted;
  };
  // The running user is 1000 here. Owner 1000 or 0 passes if neither the group nor the other write
  // bit is set: 0664 & 0022 is 0020, so it fails, while 0644 gives 0. Rows with 0100000 added show
  // that a full st_mode, file type included, gives the same answer.
  const Row rows[] = {
      {1000, 0600, true},  {1000, 0644, true},     {0, 0644, true},       {1000, 0400, true},
      {1000, 0664, false}, {1000, 0646, false},    {0, 0666, false},      {1001, 0600, false},
      {1001, 0644, false}, {1000, 0100664, false}, {1000, 0100644, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(::testing::Message() << r.owner << " " << std::oct << r.mode);
    EXPECT_EQ(dotenv_trusted(r.owner, r.mode, 1000), r.trusted);
  }
}

// A `.env` planted in a shared folder above the start folder, or one others may rewrite,
// must not set the environment.
TEST(MergeDotenv, FilesOutsideTheHomeFolderOrWritableByOthersAreNotRead) {
  namespace fs = std::filesystem;
  struct Row {
    const char* name;
    const char* file;  // the .env, relative to the test's root
    unsigned mode;
    const char* start;  // relative to the root
    const char* home;
    bool read;
  };
  // The last two rows place the file where the search does find it, so the mode alone decides. The
  // two before them use mode 0600, so there the location alone decides.
  const Row rows[] = {
      {"in the home folder, two levels up", "home/.env", 0600, "home/a/b", "home", true},
      {"in the start folder outside home", "tmp/job/.env", 0644, "tmp/job", "home", true},
      {"above a start folder outside home", ".env", 0600, "tmp/job", "home", false},
      {"above the home folder", ".env", 0600, "home/a", "home", false},
      {"group-writable", "home/.env", 0660, "home", "home", false},
      {"writable by anyone", "tmp/job/.env", 0666, "tmp/job", "home", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    testing::TempDir root;
    fs::create_directories(root.path() / r.start);
    fs::create_directories(root.path() / r.home);
    const fs::path file = root.path() / r.file;
    ASSERT_TRUE(write_file_atomic(file, "VRR_T_PLANTED=yes\n"));
    // The mode is set explicitly after writing, so the result depends on neither the umask nor the
    // mode the writer chose.
    fs::permissions(file, fs::perms(r.mode));

    testing::EnvGuard env;
    env.unset("VRR_T_PLANTED");
    DotenvMerge done = merge_dotenv(root.path() / r.start, root.path() / r.home);
    EXPECT_EQ(get_env("VRR_T_PLANTED").has_value(), r.read);
    // A file that was found and not read is named in the warning.
    EXPECT_EQ(done.refused.has_value(), done.file.has_value() && !r.read);
  }
}

}  // namespace
}  // namespace vrr
