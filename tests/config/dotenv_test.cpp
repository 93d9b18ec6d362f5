/*
 * Checks the .env parser on text alone, then the search and merge on real files and variables. The
 * parser returns pairs in file order and skips lines it cannot read; merging then adds what the
 * process environment lacks.
 */
#include "config/dotenv.hpp"

#include "config/env_guard.hpp"
#include "util/files.hpp"

#include <gtest/gtest.h>

namespace vrr {
namespace {

using Vars = std::vector<std::pair<std::string, std::string>>;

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
  // The carriage return after 1 is dropped. Single quotes keep $X and \n literally, while double
  // quotes turn \n into a line break. A # starts a comment only after white space, so a#b stays
  // whole.
  EXPECT_EQ(parse_dotenv(text), (Vars{{"A", "1"},
                                      {"B", "two words"},
                                      {"C", "lit $X \\n"},
                                      {"D", "line\nnext \"q\""},
                                      {"E", ""},
                                      {"F", "a#b"}}));
}

TEST(ParseDotenv, MalformedLinesAreSkipped) {
  const char* text =
      "no equals sign\n"
      "=value\n"
      "1BAD=x\n"
      "BAD-NAME=x\n"
      "OPEN=\"unterminated\n"
      "TRAIL='x' junk\n"
      "GOOD=yes\n";
  // A bad line costs only itself: the last line is still read after an unclosed quote and trailing
  // junk.
  EXPECT_EQ(parse_dotenv(text), (Vars{{"GOOD", "yes"}}));
}

TEST(MergeDotenv, NearestFileAddsOnlyUnsetVariables) {
  testing::TempDir dir;
  auto nested = dir.path() / "a" / "b";
  std::filesystem::create_directories(nested);
  ASSERT_TRUE(
      write_file_atomic(dir.path() / ".env",
                        "VRR_T_PRESET=from-file\nVRR_T_NEW=new\nbroken line\nVRR_T_LATE=late\n"));
  // The nested folder has no file yet, so the search climbs two levels.
  EXPECT_EQ(find_dotenv(nested), dir.path() / ".env");

  testing::EnvGuard env;
  env.set("VRR_T_PRESET", "from-env");
  env.unset("VRR_T_NEW");
  env.unset("VRR_T_LATE");
  merge_dotenv(nested);
  EXPECT_EQ(get_env("VRR_T_PRESET"), "from-env");
  EXPECT_EQ(get_env("VRR_T_NEW"), "new");
  EXPECT_EQ(get_env("VRR_T_LATE"), "late");

  // A nearer file wins over the one further up.
  ASSERT_TRUE(write_file_atomic(nested / ".env", "VRR_T_NEAR=1\n"));
  env.unset("VRR_T_NEAR");
  env.unset("VRR_T_NEW");
  merge_dotenv(nested);
  EXPECT_EQ(get_env("VRR_T_NEAR"), "1");
  // Only the nearest file is read. The outer one defines this variable, but it is not merged in.
  EXPECT_EQ(get_env("VRR_T_NEW"), std::nullopt);
}

}  // namespace
}  // namespace vrr
