// A running instance replaced by an update starts again from the replaced file: through the
// dashboard's update, and through the terminal `update` with a background instance installed.
// A private copy of the program (in a folder whose name holds a space and a single quote) is
// updated from a release record on a loopback server that offers a copy of the program as a
// higher version.

#include "fakes/eventually.hpp"
#include "fakes/http_probe.hpp"
#include "fakes/http_server.hpp"
#include "fakes/process_state.hpp"
#include "fakes/test_env.hpp"
#include "main/binary_runner.hpp"
#include "platform/platform.hpp"
#include "platform/processes.hpp"
#include "util/files.hpp"
#include "util/strings.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <random>

namespace vrr::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using test::eventually;
using testing::BinaryRun;
using testing::run_binary;
using web::probe::free_port;
using web::probe::parse_reply;
using web::probe::request;
using web::probe::send_request;

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  return hex_lower(digest, size);
}

class RestartAfterUpdate : public ::testing::Test {
 protected:
  RestartAfterUpdate() {
    folder_ = home_.path() / "apps with space's";
    fs::create_directories(folder_);
    // A name of its own, so that only instances started here are ever found or stopped.
    std::random_device rd;
    exe_ = folder_ / ("vrr-restart-test-" + std::to_string(rd()));
    fs::copy_file(VRR_BINARY_PATH, exe_);

    // The release: the program without its debug sections when objcopy is at hand (a smaller
    // download, well within the size limit in every build), else the program as it is.
    fs::path release_file = home_.path() / "release";
    platform::ProgramRequest strip;
    strip.program = "objcopy";
    strip.args = {"--strip-debug", VRR_BINARY_PATH, release_file.string()};
    strip.timeout = 60s;
    auto stripped = platform::run_program(strip);
    if (!stripped || stripped->exit_code != 0) {
      fs::copy_file(VRR_BINARY_PATH, release_file, fs::copy_options::overwrite_existing);
    }
    auto bytes = read_file(release_file);
    EXPECT_TRUE(bytes);
    release_ = bytes.value_or("");

    server_.start();
    server_.script("/vrr", test::HttpReply::text(200, release_));
    server_.script("/version.json",
                   test::HttpReply::json(json{{"version", "0.1.2"},
                                              {"download_url", server_.base_url() + "/vrr"},
                                              {"sha256", sha256_hex(release_)}}
                                             .dump()));
  }

  ~RestartAfterUpdate() override {
    std::vector<long> pids;
    for (const auto& p : instances()) pids.push_back(p.pid);
    platform::end_processes(pids, 2s);
  }

  BinaryRun run(std::vector<std::string> args) {
    BinaryRun r;
    r.args = std::move(args);
    r.binary = exe_;
    r.home = home_.path();
    r.env = {{"VONTARI_LANG", "en"},
             {"NO_COLOR", "1"},
             {"VONTARI_API_URL", "http://127.0.0.1:9"},
             {"VONTARI_UPDATE_URL", server_.base_url() + "/version.json"},
             {"VONTARI_SYNC_MCP", "0"}};
    r.unset = {"XDG_CONFIG_HOME", "HTTP_PROXY",         "http_proxy",
               "VONTARI_API_KEY", "VONTARI_API_SECRET", "VONTARI_TOKEN"};
    return r;
  }

  std::vector<platform::ProcessInfo> instances() const {
    return platform::find_user_processes(exe_.filename().string());
  }

  std::optional<std::string> token() const {
    return read_file(home_.path() / ".vontari" / "dashboard_token");
  }

  // The dashboard on `port` answers the API with the token.
  bool answers(std::uint16_t port) const {
    auto t = token();
    if (!t) return false;
    auto reply = parse_reply(send_request(port, request("GET", "/api/status", port, *t), 3s));
    return reply.status_line.starts_with("HTTP/1.1 200");
  }

  // Starts `ui` in the background on `port` and waits until it serves; its process id.
  long start_background_ui(std::uint16_t port) {
    auto r = run_binary(run({"ui", "--no-open", "--background", "--port", std::to_string(port)}));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(eventually([&] { return answers(port); }, 20s))
        << read_file(home_.path() / ".vontari/bridge.err.log").value_or("");
    auto found = instances();
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? -1 : found[0].pid;
  }

  // Exactly one instance runs, not `old`, from the program's path, on `port`.
  void expect_replaced(long old, std::uint16_t port) {
    EXPECT_TRUE(eventually(
        [&] {
          auto found = instances();
          return found.size() == 1 && found[0].pid != old && answers(port);
        },
        30s))
        << read_file(home_.path() / ".vontari/bridge.err.log").value_or("");
    EXPECT_FALSE(test::process_alive(static_cast<int>(old)));
    auto found = instances();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].executable, exe_);
    EXPECT_NE(std::find(found[0].args.begin(), found[0].args.end(), std::to_string(port)),
              found[0].args.end());
    EXPECT_EQ(read_file(exe_), release_);
  }

  test::TempDir home_{"vrr-restart"};
  fs::path folder_;
  fs::path exe_;
  std::string release_;
  test::HttpServer server_;
};

TEST_F(RestartAfterUpdate, DashboardUpdateStartsTheNewProgramOnTheSamePort) {
  const std::uint16_t port = free_port();
  long old = start_background_ui(port);
  ASSERT_GT(old, 0);
  auto t = token();
  ASSERT_TRUE(t);

  auto raw = send_request(port, request("POST", "/api/update/apply", port, *t, "{}"), 60s);
  auto body = json::parse(parse_reply(raw).body, nullptr, false);
  ASSERT_TRUE(body.is_object()) << raw;
  EXPECT_EQ(body["success"], true) << raw;
  EXPECT_EQ(body["version"], "0.1.2");
  EXPECT_EQ(body["restarting"], true);

  expect_replaced(old, port);
}

TEST_F(RestartAfterUpdate, TerminalUpdateReplacesTheBackgroundInstance) {
  // Autostart is installed (the entry is all that `update` looks for); no systemd unit.
  ASSERT_TRUE(write_file_atomic(home_.path() / ".config/autostart/vontari-ro-rirado.desktop",
                                "[Desktop Entry]\n"));
  const std::uint16_t port = free_port();
  long old = start_background_ui(port);
  ASSERT_GT(old, 0);

  auto r = run_binary(run({"update"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("✅ Vontari RO Rirado updated successfully!"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("🔄 Restarting background service with the new version..."),
            std::string::npos)
      << r.out;

  expect_replaced(old, port);
}

}  // namespace
}  // namespace vrr::app
