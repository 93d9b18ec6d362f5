// The dashboard's route table: one row per method and path, and the token required everywhere
// but on the few routes a browser or a monitor reaches before it has one.

#include "web/dashboard_routes.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace vrr::web {
namespace {

TEST(RouteTable, EveryRowIsReachableAndOnlyThePageHealthAndHelloAreOpen) {
  const RouteTable table = dashboard_routes();
  const std::set<std::pair<std::string, std::string>> open = {
      {"GET", "/"},         {"GET", "/index.html"},  {"GET", "/app.css"}, {"GET", "/app.js"},
      {"GET", "/logo.png"}, {"GET", "/favicon.ico"}, {"GET", "/healthz"}, {"GET", "/api/hello"},
  };
  std::set<std::pair<std::string, std::string>> seen;
  for (const Route& r : table.rows()) {
    const std::pair<std::string, std::string> key{std::string(r.method), std::string(r.path)};
    SCOPED_TRACE(key.first + " " + key.second);
    EXPECT_TRUE(seen.insert(key).second) << "registered twice: the second row is never reached";
    EXPECT_EQ(r.access == Access::Open, open.contains(key));
    EXPECT_NE(r.handler, nullptr);
    EXPECT_EQ(table.find(r.method, r.path), &r);
  }
  for (const auto& key : open) EXPECT_TRUE(seen.contains(key)) << key.second;
  EXPECT_EQ(table.find("GET", "/api/nothing"), nullptr);
}

}  // namespace
}  // namespace vrr::web
