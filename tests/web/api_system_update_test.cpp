// Replies of the dashboard's update, autostart and system routes, against a temporary home
// folder and a local release server.

#include "web/api_system_update.hpp"

#include "fakes/http_server.hpp"
#include "fakes/test_env.hpp"
#include "util/files.hpp"
#include "util/runtime.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace vrr::web {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::HttpReply;

// Member order matters here: home_ is declared before home_env_ and exe_ because the constructor
// reads its path for both. Destruction runs in reverse, so the environment is restored before the
// folder object goes.
class SystemRoutesTest : public ::testing::Test {
 protected:
  // The update address and proxy variables are unset, which keeps the settings of the machine
  // running the tests out of the results.
  SystemRoutesTest()
      : home_env_("HOME", home_.str()),
        update_env_("VONTARI_UPDATE_URL", std::nullopt),
        proxy_env_("HTTP_PROXY", std::nullopt) {
    // The folder name holds a blank and an apostrophe, so code that puts this path into a unit
    // file or command has to quote it properly. Nothing creates the folder beforehand; the write
    // has to do so.
    exe_ = home_.path() / "bin dir's" / "vontari-ro-rirado";
    EXPECT_TRUE(write_file_atomic(exe_, "old build"));
    server_.start();
  }

  // Passing false leaves executable_path unset, which drives the failure replies. The environment
  // keeps pointers into the fixture, so a manager built from it must not outlive the test.
  service::ServiceEnvironment service_env(bool knows_executable = true) {
    service::ServiceEnvironment env;
    if (knows_executable) env.executable_path = [this] { return std::optional<fs::path>(exe_); };
    env.home = home_.path();
    env.config_home = home_.path() / ".config";
    env.self_pid = static_cast<long>(::getpid());
    env.lang = [] { return Lang::En; };
    env.out = &out_;
    return env;
  }

  // Works on the same exe_ as the service environment, so an applied update can be checked by
  // reading that file back.
  updater::Updater updater() {
    updater::UpdaterOptions o;
    o.executable_path = [this] { return std::optional<fs::path>(exe_); };
    o.lang = [] { return Lang::En; };
    o.out = &out_;
    return updater::Updater(std::move(o));
  }

  // Blocks the test thread until the task ends, so each expectation sees the finished state of the
  // call before it.
  json run(Task<json> task) { return rt_.block_on(std::move(task)); }

  test::TempDir home_{"vrr-routes"};
  test::ScopedEnv home_env_, update_env_, proxy_env_;
  fs::path exe_;
  test::HttpServer server_;
  Runtime rt_{2};
  std::ostringstream out_;
};

TEST_F(SystemRoutesTest, AutostartInstallStatusAndRemoval) {
  service::ServiceManager manager(service_env());
  EXPECT_EQ(run(service_status_reply(manager)), json({{"installed", false}}));

  json installed = run(service_install_reply(manager, "codex", std::nullopt, Lang::En));
  // json keeps object keys sorted, so the dump puts "installed" before "message" before "success"
  // in whatever order the reply was built.
  EXPECT_EQ(installed.dump(),
            R"({"installed":true,"message":"Autostart service installed. Vontari RO Rirado will )"
            R"(start automatically in the background on boot.","success":true})");
  EXPECT_EQ(run(service_status_reply(manager)), json({{"installed", true}}));

  // The reply text follows the language argument: the manager's own environment says English, yet
  // this message is Turkish.
  json removed = run(service_uninstall_reply(manager, Lang::Tr));
  EXPECT_EQ(removed, json({{"success", true},
                           {"installed", false},
                           {"message", "Otomatik başlangıç servisi kaldırıldı."}}));

  // Without a program path, install, restart and reveal fail, and each still answers with a JSON
  // object whose flags are false, not with an exception.
  service::ServiceManager lost(service_env(false));
  EXPECT_EQ(run(service_install_reply(lost, std::nullopt, std::nullopt, Lang::En)),
            json({{"success", false},
                  {"installed", false},
                  {"error",
                   "Failed to install service: Mevcut çalıştırılabilir dosya yolu tespit "
                   "edilemedi"}}));
  EXPECT_EQ(run(service_restart_reply(lost, Lang::En)),
            json({{"success", false},
                  {"restarting", false},
                  {"error", "Failed to restart service: Çalıştırılabilir dosya bulunamadı"}}));
  EXPECT_EQ(run(reveal_binary_reply(lost, Lang::En)),
            json({{"success", false}, {"error", "Çalıştırılabilir dosya yolu alınamadı"}}));
  EXPECT_EQ(open_permissions_reply(Lang::En)["success"], true);
}

// The release document changes step by step: same version, newer without an address, newer with a
// bad download, newer with a real program. exe_ must stay untouched until the last step.
TEST_F(SystemRoutesTest, UpdateCheckAndApply) {
  test::ScopedEnv env("VONTARI_UPDATE_URL", server_.base_url() + "/version.json");
  auto u = updater();
  // This manager has no program path, so even a successful update cannot schedule a restart of the
  // test process.
  service::ServiceManager manager(service_env(false));

  server_.script("/version.json", HttpReply::json(R"({"version":"0.1.1"})"));
  EXPECT_EQ(run(update_check_reply(u, server_.base_url())),
            json({{"update_available", false}, {"current_version", "0.1.1"}}));
  EXPECT_EQ(run(update_apply_reply(u, manager, server_.base_url(), Lang::En)),
            json({{"success", true}, {"message", "Vontari RO Rirado is already up to date."}}));

  server_.script("/version.json", HttpReply::json(R"({"version":"0.2.0"})"));
  // Fields absent from the release document come back as null. The reply for an up-to-date program
  // leaves them out instead.
  EXPECT_EQ(run(update_check_reply(u, server_.base_url())), json({{"update_available", true},
                                                                  {"current_version", "0.1.1"},
                                                                  {"latest_version", "0.2.0"},
                                                                  {"changelog", nullptr},
                                                                  {"download_url", nullptr}}));
  EXPECT_EQ(run(update_apply_reply(u, manager, server_.base_url(), Lang::Tr)),
            json({{"success", false}, {"error", "Bu platform için indirme adresi bulunamadı."}}));

  server_.script("/version.json", HttpReply::json(R"({"version":"0.2.0","download_url":")" +
                                                  server_.base_url() + R"(/vrr"})"));
  // The download itself succeeds with status 200; it is the content that makes the update fail.
  server_.script("/vrr", HttpReply::text(200, "not a program"));
  json failed = run(update_apply_reply(u, manager, server_.base_url(), Lang::En));
  EXPECT_EQ(failed["success"], false);
  // rfind with position 0 tests for a prefix, which leaves the wording of the cause open.
  EXPECT_EQ(failed["error"].get<std::string>().rfind("Update failed: ", 0), 0u) << failed;
  EXPECT_EQ(read_file(exe_), "old build");

  // Installed, but this manager cannot schedule the restart: the reply says so.
  auto program = read_file("/bin/true");
  // A real executable of this platform gets past the check that turned the plain text away.
  ASSERT_TRUE(program);
  server_.script("/vrr", HttpReply::text(200, *program));
  // A restart that cannot be scheduled does not undo the install: success stays true and the
  // message asks for a manual restart.
  EXPECT_EQ(run(update_apply_reply(u, manager, server_.base_url(), Lang::En)),
            json({{"success", true},
                  {"version", "0.2.0"},
                  {"restarting", false},
                  {"message",
                   "v0.2.0 downloaded and installed. Restart RO Rirado to apply the "
                   "update."}}));
  EXPECT_EQ(read_file(exe_), program);
}

}  // namespace
}  // namespace vrr::web
