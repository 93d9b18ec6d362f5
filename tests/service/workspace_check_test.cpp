/*
 * Checks how text entered for a workspace is turned into a path and reported on: whether it
 * exists, is a folder, can be listed, or is refused by permissions, with an error text where
 * something is wrong. Each fixture test gets its own temporary folder, which also serves as HOME
 * so that home-relative text resolves inside it. The last test covers error codes alone and
 * touches no files.
 */
#include "service/workspace_check.hpp"

#include "util/env.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

namespace vrr::service {
namespace {

namespace fs = std::filesystem;

class WorkspaceCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("vrr-ws-" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(dir_);
    // Kept as an optional so that TearDown can tell an unset HOME from an empty one and put back
    // the right state.
    old_home_ = get_env("HOME");
    set_env("HOME", dir_.string());
  }
  void TearDown() override {
    old_home_ ? set_env("HOME", *old_home_) : unset_env("HOME");
    std::error_code ec;
    // A folder without permissions cannot be emptied, so access is restored before removal. Most
    // tests have no such folder, and the error code absorbs that.
    fs::permissions(dir_ / "locked", fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }

  fs::path dir_;
  std::optional<std::string> old_home_;
};

TEST_F(WorkspaceCheckTest, ListableFolderIsReadable) {
  // The spaces around the text must be gone from the reported path.
  const auto s = check_workspace_path("  " + dir_.string() + "  ");
  EXPECT_EQ(s.path, dir_.string());
  EXPECT_TRUE(s.exists);
  EXPECT_TRUE(s.is_dir);
  EXPECT_TRUE(s.readable);
  EXPECT_FALSE(s.permission_denied);
  EXPECT_EQ(s.error, std::nullopt);
}

TEST_F(WorkspaceCheckTest, QuotedAndHomeRelativeFormsAreNormalisedFirst) {
  fs::create_directories(dir_ / "proj");
  for (const std::string& text : {std::string("~/proj"), "\"" + (dir_ / "proj").string() + "\""}) {
    const auto s = check_workspace_path(text);
    // Compared as paths, so a doubled separator would not count as a difference.
    EXPECT_EQ(fs::path(s.path), dir_ / "proj") << text;
    EXPECT_TRUE(s.readable) << text;
  }
}

TEST_F(WorkspaceCheckTest, FileIsNotADirectory) {
  std::ofstream(dir_ / "notes.txt") << "x";
  const auto s = check_workspace_path((dir_ / "notes.txt").string());
  EXPECT_TRUE(s.exists);
  EXPECT_FALSE(s.is_dir);
  EXPECT_FALSE(s.readable);
  // Being unusable for another reason must not be reported as a permission problem.
  EXPECT_FALSE(s.permission_denied);
  EXPECT_EQ(s.error, "Path is not a directory");
}

TEST_F(WorkspaceCheckTest, MissingPathDoesNotExist) {
  const auto s = check_workspace_path((dir_ / "nowhere").string());
  EXPECT_EQ(s.path, (dir_ / "nowhere").string());
  EXPECT_FALSE(s.exists);
  EXPECT_FALSE(s.is_dir);
  EXPECT_FALSE(s.readable);
  EXPECT_FALSE(s.permission_denied);
  EXPECT_EQ(s.error, "Path does not exist");
}

TEST_F(WorkspaceCheckTest, BlankTextDoesNotExist) {
  // Blank text stays an empty path that does not exist; it does not fall back to the current
  // folder.
  const auto s = check_workspace_path("   ");
  EXPECT_EQ(s.path, "");
  EXPECT_FALSE(s.exists);
  EXPECT_EQ(s.error, "Path does not exist");
}

TEST_F(WorkspaceCheckTest, UnlistableFolderIsPermissionDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "root can list any folder";
  const fs::path locked = dir_ / "locked";
  fs::create_directories(locked);
  // The parent folder stays accessible, so existence and type can still be read; only listing the
  // contents fails.
  fs::permissions(locked, fs::perms::none);
  const auto s = check_workspace_path(locked.string());
  EXPECT_TRUE(s.exists);
  EXPECT_TRUE(s.is_dir);
  EXPECT_FALSE(s.readable);
  EXPECT_TRUE(s.permission_denied);
  ASSERT_TRUE(s.error.has_value());
  // The text is checked only for being present, not for its wording.
  EXPECT_FALSE(s.error->empty());
}

// Runs as root too, where the folder case above is skipped.
TEST(WorkspaceAccessDenial, OnlyPermissionFailuresCount) {
  // Both error categories are tried, since a denial may arrive as either code. A missing file or
  // an I/O failure is an error too, but not a denial.
  EXPECT_TRUE(is_access_denial(std::error_code(EACCES, std::system_category())));
  EXPECT_TRUE(is_access_denial(std::error_code(EPERM, std::generic_category())));
  EXPECT_FALSE(is_access_denial(std::error_code(ENOENT, std::system_category())));
  EXPECT_FALSE(is_access_denial(std::error_code(EIO, std::generic_category())));
}

}  // namespace
}  // namespace vrr::service
