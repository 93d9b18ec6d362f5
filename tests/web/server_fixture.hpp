#pragma once
// A dashboard server on 127.0.0.1 (port chosen by the system) with its own runtime, home
// folder and shared configuration; no bridge. Requests go through the raw probe.

#include "fakes/dashboard_stand_ins.hpp"
#include "fakes/http_probe.hpp"
#include "fakes/test_env.hpp"
#include "util/runtime.hpp"
#include "web/listener.hpp"
#include "web/server.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vrr::web {

using namespace std::chrono_literals;

class ServerTest : public ::testing::Test {
 protected:
  ServerTest()
      : home_env_("HOME", home_.str()),
        profile_env_("USERPROFILE", std::nullopt),
        lang_env_("VONTARI_LANG", "en") {}
  // The server is stopped first, and the pause lets the runtime work off what that set going
  // before it is shut down. server_ is null if start() was not called.
  ~ServerTest() override {
    if (server_) server_->stop();
    std::this_thread::sleep_for(20ms);
    runtime_.shutdown();
  }

  void start(AppConfig config = {},
             DashboardServices services = test::stand_in_dashboard_services(),
             WebUiOptions options = {}) {
    auto bound = runtime_.block_on(Listener::bind("127.0.0.1", 0));
    ASSERT_TRUE(bound) << bound.error().report();
    port_ = bound->port();
    shared_ = std::make_shared<AsyncShared<AppConfig>>(std::move(config));
    if (!options.open_browser) options.open_browser = [](const std::string&) {};
    server_ = WebUiServer::create(shared_, port_, token_, std::move(services), std::move(options));
    auto serve = [](std::shared_ptr<WebUiServer> s, Listener l) -> Task<void> {
      co_await s->start_with_listener(std::move(l), false);
    };
    boost::asio::co_spawn(runtime_.executor(), serve(server_, std::move(*bound)),
                          boost::asio::detached);
  }

  // Method and target with the token as a bearer; the parsed reply.
  probe::ParsedReply call(std::string_view method, std::string_view target,
                          std::string_view body = {}) {
    return probe::parse_reply(
        probe::send_request(port_, probe::request(method, target, port_, token_, body)));
  }
  nlohmann::json call_json(std::string_view method, std::string_view target,
                           std::string_view body = {}) {
    auto r = call(method, target, body);
    EXPECT_EQ(r.status_line, "HTTP/1.1 200 OK");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    return nlohmann::json::parse(r.body, nullptr, false);
  }
  std::string raw_body(std::string_view method, std::string_view target,
                       std::string_view body = {}) {
    return call(method, target, body).body;
  }

  AppConfig shared_config() { return runtime_.block_on(shared_->get()); }

  // Stands before home_env_, whose initialiser needs its path; members are built in the order of
  // declaration.
  test::TempDir home_;
  test::ScopedEnv home_env_;
  test::ScopedEnv profile_env_;
  test::ScopedEnv lang_env_;
  Runtime runtime_{2};
  std::string token_ = std::string(64, 'a');
  std::uint16_t port_ = 0;
  std::shared_ptr<AsyncShared<AppConfig>> shared_;
  std::shared_ptr<WebUiServer> server_;
};

}  // namespace vrr::web
