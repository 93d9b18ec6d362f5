// `mcp` through the real binary in a temporary home folder.

#include "fakes/test_env.hpp"
#include "main/binary_runner.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace vrr::app {
namespace {

namespace fs = std::filesystem;
using vrr::testing::BinaryResult;
using vrr::testing::BinaryRun;
using vrr::testing::run_binary;

// Gives each test an empty temporary home with a `work` folder inside. The program starts in that
// folder, so entries found directly under home_ got there through the home path and not through
// the current directory.
class McpCommand : public ::testing::Test {
 protected:
  McpCommand() { fs::create_directories(home_ / "work"); }

  // Runs `mcp` with a key pair in the environment. Without with_key the two names move to the
  // unset list instead, so a pair exported in the developer's shell can't slip in.
  BinaryResult mcp(const std::string& lang, bool with_key = true) {
    BinaryRun r;
    r.args = {"mcp"};
    r.env = {
        {"VONTARI_API_URL", "http://localhost:5000"}, {"VONTARI_LANG", lang}, {"NO_COLOR", "1"}};
    if (with_key) {
      r.env["VONTARI_API_KEY"] = "key-1";
      r.env["VONTARI_API_SECRET"] = "secret-1";
    }
    r.unset = {"VONTARI_SECRET_KEY", "VONTARI_TOKEN", "VONTARI_MCP_URL"};
    if (!with_key) {
      r.unset.push_back("VONTARI_API_KEY");
      r.unset.push_back("VONTARI_API_SECRET");
    }
    r.home = home_;
    r.cwd = home_ / "work";
    return run_binary(r);
  }

  test::TempDir home_dir_{"vrr-mcp-cmd"};
  fs::path home_ = home_dir_.path();
};

// The tool lines are the same in both languages; only the sentences around them change. The
// Turkish run finds the files of the English run already in place and still has to list every
// target.
TEST_F(McpCommand, WritesTheEntriesAndListsThemInBothLanguages) {
  const std::string labels =
      "  ✅ Antigravity (~/.gemini/antigravity/mcp_config.json)\n"
      "  ✅ Antigravity Global (~/.gemini/config/mcp_config.json)\n"
      "  ✅ Claude Code (~/.claude.json)\n"
      "  ✅ Claude Code (~/.claude/mcp.json)\n"
      "  ✅ OpenAI Codex (~/.codex/config.toml)\n";
  auto en = mcp("en");
  EXPECT_EQ(en.exit_code, 0) << en.err;
  EXPECT_EQ(en.out, "🔌 Configuring Vontari MCP integration...\n" + labels +
                        "All AI CLI tools can now access Vontari tools (Tasks, Meetings, "
                        "Comments) directly!\n");
  for (const char* file : {".gemini/antigravity/mcp_config.json", ".gemini/config/mcp_config.json",
                           ".claude.json", ".claude/mcp.json", ".codex/config.toml"}) {
    struct stat st {};
    ASSERT_EQ(::stat((home_ / file).c_str(), &st), 0) << file;
    // st_mode also carries the file type, so a regular file with mode 0600 reads as 0100600. The
    // mask leaves the permission bits to compare.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
  }
  std::ifstream toml(home_ / ".codex/config.toml");
  std::string first_line, url_line;
  std::getline(toml, first_line);
  std::getline(toml, url_line);
  EXPECT_EQ(url_line, "url = \"http://127.0.0.1:3005/mcp\"");

  auto tr = mcp("tr");
  EXPECT_EQ(tr.out, "🔌 Vontari MCP Entegrasyonu yapılandırılıyor...\n" + labels +
                        "Tüm yapay zekâ CLI araçları artık Vontari araçlarına (Görevler, "
                        "Toplantılar, Yorumlar) doğrudan erişebilir!\n");
  EXPECT_EQ(tr.out.find("secret-1"), std::string::npos);
}

TEST_F(McpCommand, AWorkspaceFileLinkedOutTheFolderIsNamedAsSkipped) {
  std::ofstream(home_ / "notes.json") << "{}";
  fs::create_symlink(home_ / "notes.json", home_ / "work" / ".mcp.json");
  auto en = mcp("en");
  EXPECT_EQ(en.exit_code, 0) << en.err;
  EXPECT_NE(
      en.out.find("\n  ⚠️ Claude Code Workspace (.mcp.json): skipped, it links outside the "
                  "working folder\n"),
      std::string::npos)
      << en.out;
  EXPECT_EQ(en.out.find("✅ Claude Code Workspace"), std::string::npos) << en.out;
  std::ifstream notes(home_ / "notes.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), "{}");
}

// Both situations end with status 0 and differ only in the message. The run without a key comes
// first because it checks that no .claude.json appears, and the loop below creates one.
TEST_F(McpCommand, WithoutKeyOrWithNothingWritableItSaysSo) {
  auto none = mcp("en", /*with_key=*/false);
  EXPECT_EQ(none.exit_code, 0);
  EXPECT_EQ(
      none.out,
      "⚠️ API Key and Secret not found for MCP integration. Please run 'vontari-ro-rirado "
      "login'.\n");
  EXPECT_FALSE(fs::exists(home_ / ".claude.json"));

  // Every target holds a file that is not valid for its format.
  for (const char* file : {".gemini/antigravity/mcp_config.json", ".gemini/config/mcp_config.json",
                           ".claude.json", ".claude/mcp.json", ".codex/config.toml"}) {
    // An output stream does not create missing folders, so the parent has to be there before the
    // file is opened.
    fs::create_directories((home_ / file).parent_path());
    // The stream is a temporary that closes at the end of this statement, so the text is in the
    // file before the program starts.
    std::ofstream(home_ / file) << "[not valid";
  }
  auto empty = mcp("tr");
  EXPECT_EQ(empty.exit_code, 0);
  EXPECT_EQ(empty.out,
            "🔌 Vontari MCP Entegrasyonu yapılandırılıyor...\n"
            "  Hiçbir AI aracı MCP yapılandırma dosyası bulunamadı.\n");
}

}  // namespace
}  // namespace vrr::app
