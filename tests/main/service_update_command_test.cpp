// `service status` and `update --url` through a private copy of the program, in a folder whose
// name holds a space and a single quote: the copy replaces its own file while it runs.

#include "fakes/http_server.hpp"
#include "fakes/test_env.hpp"
#include "fakes/test_tls.hpp"
#include "main/binary_runner.hpp"
#include "util/files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

namespace vrr::app {
namespace {

namespace fs = std::filesystem;
using testing::BinaryRun;
using testing::run_binary;

class ServiceUpdateCommand : public ::testing::Test {
 protected:
  ServiceUpdateCommand() {
    folder_ = dir_.path() / "apps with space's";
    fs::create_directories(folder_);
    std::random_device rd;
    exe_ = folder_ / ("vrr-cmd-test-" + std::to_string(rd()));
    fs::copy_file(VRR_BINARY_PATH, exe_);
  }

  BinaryRun run(std::vector<std::string> args) {
    BinaryRun r;
    r.args = std::move(args);
    r.binary = exe_;
    r.home = dir_.path();
    r.env = {{"VONTARI_LANG", "en"}, {"NO_COLOR", "1"}, {"VONTARI_API_URL", "http://127.0.0.1:9"}};
    r.unset = {"XDG_CONFIG_HOME", "HTTP_PROXY", "http_proxy"};
    return r;
  }

  test::TempDir dir_{"vrr-cmd"};
  fs::path folder_;
  fs::path exe_;
};

TEST_F(ServiceUpdateCommand, StatusWithNothingInstalledOrRunning) {
  auto r = run_binary(run({"service", "status"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("📋 Vontari RO Rirado Background Service Status"), std::string::npos);
  EXPECT_NE(r.out.find("  Autostart: Not Installed\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  Runtime Status: Stopped\n"), std::string::npos) << r.out;
}

TEST_F(ServiceUpdateCommand, UpdateFromAnAddressReplacesTheRunningExecutable) {
  test::HttpServer server;
  server.start();
  auto mode = fs::status(exe_).permissions();

  // A refused download ends with status 1 and the old file stays.
  server.script("/vrr", test::HttpReply::text(200, "not a program"));
  auto refused = run_binary(run({"update", "--url", server.base_url() + "/vrr"}));
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("Error: İndirilen dosya bu sistem için çalıştırılabilir bir dosya"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(read_file(exe_), read_file(VRR_BINARY_PATH));

  // Any small program of this machine will do as the new release.
  auto bytes = read_file("/bin/true");
  ASSERT_TRUE(bytes);
  server.script("/vrr", test::HttpReply::text(200, *bytes));
  auto r = run_binary(run({"update", "--check", "--url", server.base_url() + "/vrr"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("🔄 Vontari RO Rirado Update Check\n  Current Version: v0.1.1\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Updating directly from the specified URL..."), std::string::npos);
  EXPECT_NE(r.out.find("✅ Vontari RO Rirado updated successfully!"), std::string::npos);
  EXPECT_EQ(read_file(exe_), bytes);
  EXPECT_EQ(fs::status(exe_).permissions(), mode);
}

// The program carries its own TLS library, so it finds the trusted certificates itself; a bundle
// named by SSL_CERT_FILE, in a folder no system uses, is the only one that knows this server.
TEST_F(ServiceUpdateCommand, UpdateOverTlsTrustsTheBundleThatSslCertFileNames) {
  const auto& pki = test::TestPki::shared();
  test::HttpServer server(pki.server);
  // A small body that the program refuses after downloading it: the download got through TLS.
  server.script("/vrr", test::HttpReply::text(200, "not a program"));
  server.start();
  fs::path odd = dir_.path() / "odd place" / "trust";
  fs::create_directories(odd);
  fs::path bundle = pki.write_ca_file(odd);

  auto untrusting = run({"update", "--url", server.base_url() + "/vrr"});
  untrusting.unset.insert(untrusting.unset.end(), {"SSL_CERT_FILE", "SSL_CERT_DIR"});
  auto refused = run_binary(untrusting);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("certificate verify failed"), std::string::npos) << refused.err;
  EXPECT_EQ(server.request_count(), 0u);

  auto trusting = run({"update", "--url", server.base_url() + "/vrr"});
  trusting.env["SSL_CERT_FILE"] = bundle.string();
  auto r = run_binary(trusting);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("Error: İndirilen dosya bu sistem için çalıştırılabilir bir dosya"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(server.request_count(), 1u);
}

}  // namespace
}  // namespace vrr::app
