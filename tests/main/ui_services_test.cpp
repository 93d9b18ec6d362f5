// The dashboard's autostart, permission and update services as the program wires them.

#include "fakes/http_server.hpp"
#include "fakes/test_env.hpp"
#include "main/ui_command.hpp"
#include "util/runtime.hpp"

#include <gtest/gtest.h>

namespace vrr::app {
namespace {

TEST(WiredDashboardServices, AutostartPermissionsAndUpdateCheckReachTheRealComponents) {
  // The home folder is temporary and the next two lines steer the autostart code into it: with
  // XDG_CONFIG_HOME given no value, the desktop file is expected under .config in HOME, which is
  // the path checked after the install.
  test::TempDir home("vrr-wired");
  test::ScopedEnv home_env("HOME", home.str());
  test::ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  test::HttpServer server;
  server.start();
  // The override has to be set before the update check runs. The check is handed an address on
  // port 9, yet the version and link expected at the end are those of the scripted reply.
  test::ScopedEnv update_url("VONTARI_UPDATE_URL", server.base_url() + "/version.json");
  server.script("/version.json",
                test::HttpReply::json(R"({"version":"0.3.0","sha256":"ab","downloads":)"
                                      R"({"linux":"https://example.com/vrr"}})"));
  Runtime rt(2);
  auto services = wired_dashboard_services();

  // The installed query must go false, true, false around install and uninstall, so an answer that
  // never changes fails.
  EXPECT_FALSE(rt.block_on(services.service_is_installed()));
  Status installed = rt.block_on(services.service_install(std::nullopt, std::nullopt));
  ASSERT_TRUE(installed) << installed.error().report();
  EXPECT_TRUE(rt.block_on(services.service_is_installed()));
  EXPECT_TRUE(std::filesystem::exists(home.path() / ".config/autostart/vontari-ro-rirado.desktop"));
  ASSERT_TRUE(rt.block_on(services.service_uninstall()));
  EXPECT_FALSE(rt.block_on(services.service_is_installed()));

  auto permissions = rt.block_on(services.check_permissions(home.str()));
  EXPECT_EQ(permissions["os"], "linux");
  EXPECT_EQ(permissions["ok"], true);
  EXPECT_EQ(permissions["workspace_status"]["readable"], true);

  auto offer = rt.block_on(services.check_for_update("http://127.0.0.1:9"));
  ASSERT_TRUE(offer);
  // Two layers are opened in turn: the outer result says the check worked, the inner optional that
  // there is an offer. Both are asserted before the dereferences below.
  ASSERT_TRUE(offer->has_value());
  EXPECT_EQ((*offer)->version, "0.3.0");
  EXPECT_EQ((*offer)->download_url, "https://example.com/vrr");
}

}  // namespace
}  // namespace vrr::app
