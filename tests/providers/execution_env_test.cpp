/*
 * Checks where a child process is started and which service variables it receives. The folder
 * choice is tested first as a pure function over explicit, current and home folders, then through
 * an ExecutionContext with real files in a temporary home. The injection tests fill a CommandSpec
 * from such a context and look at the order, the values and the absence of its entries.
 */
#include "providers/execution_env.hpp"
#include "temp_home.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace vrr::providers {
namespace {

using test_support::ScopedEnv;
using Opt = std::optional<std::string>;

TEST(ExecutionWorkdir, SystemFolders) {
  // Folders below System32 count as well, and the Windows names match in either case. The lists
  // are narrow: C:\windows itself and /usr are ordinary folders.
  for (const char* dir :
       {"C:\\WINDOWS\\System32", "c:\\windows\\system32\\drivers", "C:\\Windows\\SysWOW64", "/"}) {
    EXPECT_TRUE(is_system_folder(dir)) << dir;
  }
  for (const char* dir : {"C:\\Users\\ana", "/home/ana", "C:\\windows", "/usr"}) {
    EXPECT_FALSE(is_system_folder(dir)) << dir;
  }
}

TEST(ExecutionWorkdir, ChoosesExplicitThenInheritedThenHome) {
  struct Case {
    Opt explicit_dir, current, home, expected;
  };
  // An expected nullopt means that no folder is set and the child inherits the current one. That
  // also happens in the last row, where the current folder is unsuitable but there is no home to
  // use instead.
  const Case cases[] = {
      {"/work/proj", "/home/a", "/home/a", "/work/proj"},
      {std::nullopt, "/home/a/src", "/home/a", std::nullopt},  // inherit
      {std::nullopt, "C:\\WINDOWS\\System32", "C:\\Users\\a", "C:\\Users\\a"},
      {std::nullopt, "/", "/home/a", "/home/a"},
      {std::nullopt, std::nullopt, "/home/a", "/home/a"},  // current folder unknown/unlistable
      {std::nullopt, "/", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_execution_workdir(c.explicit_dir, c.current, c.home), c.expected)
        << c.current.value_or("-");
  }
}

class ExecutionEnvTest : public test_support::TempHomeTest {};

TEST_F(ExecutionEnvTest, ExplicitWorkspaceMustBeAListableFolder) {
  auto proj = home_.path() / "proj";
  std::filesystem::create_directories(proj);
  std::ofstream(home_.path() / "file.txt") << "x";

  ExecutionContext ctx;
  // Outer spaces and one pair of quotes are removed before the folder is checked.
  ctx.workspace_dir = "  \"" + proj.string() + "\"  ";
  EXPECT_EQ(resolve_explicit_workspace_dir(ctx), proj.string());
  ctx.workspace_dir = "~/proj";
  EXPECT_EQ(resolve_explicit_workspace_dir(ctx), (home_.path() / "proj").string());
  ctx.workspace_dir = (home_.path() / "file.txt").string();
  EXPECT_EQ(resolve_explicit_workspace_dir(ctx), std::nullopt);
  ctx.workspace_dir = (home_.path() / "missing").string();
  EXPECT_EQ(resolve_explicit_workspace_dir(ctx), std::nullopt);
  ctx.workspace_dir = "   ";
  EXPECT_EQ(resolve_explicit_workspace_dir(ctx), std::nullopt);

  // A file as workspace: the child inherits the runner's (ordinary) folder.
  ctx.workspace_dir = (home_.path() / "file.txt").string();
  // The rejected file is treated like no workspace at all, so the result depends on the folder the
  // tests are started in.
  EXPECT_EQ(resolve_execution_workdir(ctx), std::nullopt);
}

TEST_F(ExecutionEnvTest, InjectsServiceVariablesInOrder) {
  // Set to something other than HOME, so that the credentials path below shows which of the two
  // was used.
  ScopedEnv profile("USERPROFILE", "/profile");
  ExecutionContext ctx;
  ctx.api_base_url = "https://api.example.test";
  ctx.api_key = "key";
  ctx.api_secret = "secret";
  ctx.token = "tok";
  ctx.workspace_dir = home_.str();
  CommandSpec c;
  inject_vontari_env(c, ctx);

  std::vector<std::string> names;
  for (const auto& [k, v] : c.env) names.push_back(k);
  std::vector<std::string> expected = {"VONTARI_API_KEY",      "VONTARI_SECRET_KEY",
                                       "VONTARI_API_SECRET",   "VONTARI_TOKEN",
                                       "VONTARI_API_BASE_URL", "VONTARI_CREDENTIALS_FILE"};
  // PATH is passed on only if this process has one, and then as the last entry.
  if (std::getenv("PATH")) expected.push_back("PATH");
  EXPECT_EQ(names, expected);
  EXPECT_EQ(c.env_value("VONTARI_SECRET_KEY"), "secret");
  EXPECT_EQ(c.env_value("VONTARI_API_SECRET"), "secret");
  EXPECT_EQ(c.env_value("VONTARI_CREDENTIALS_FILE"), "/profile/.vontari/credentials.json")
      << "USERPROFILE comes first here";
  EXPECT_EQ(c.working_dir, home_.str());
}

TEST_F(ExecutionEnvTest, OmitsAbsentCredentials) {
  ExecutionContext ctx;
  ctx.api_base_url = "u";
  CommandSpec c;
  inject_vontari_env(c, ctx);
  // A missing credential adds no entry at all, rather than an empty value.
  EXPECT_FALSE(c.changes_env("VONTARI_API_KEY"));
  EXPECT_FALSE(c.changes_env("VONTARI_TOKEN"));
  EXPECT_EQ(c.env_value("VONTARI_API_BASE_URL"), "u");
  EXPECT_EQ(c.env_value("VONTARI_CREDENTIALS_FILE"), home_.str() + "/.vontari/credentials.json");

  // With neither home variable available the path becomes relative to the current folder. A new
  // CommandSpec keeps the entries of the first call out of the result.
  ScopedEnv no_home("HOME", std::nullopt);
  CommandSpec d;
  inject_vontari_env(d, ctx);
  EXPECT_EQ(d.env_value("VONTARI_CREDENTIALS_FILE"), "./.vontari/credentials.json");
}

}  // namespace
}  // namespace vrr::providers
