#include "updater/release.hpp"
#include "updater/updater.hpp"

#include "fakes/test_env.hpp"

#include <gtest/gtest.h>

namespace vrr::updater {
namespace {

TEST(IsNewer, FollowsTheVersionTable) {
  struct Case {
    const char* candidate;
    bool newer;
  };
  const Case cases[] = {
      {"v0.1.2", true},     {"0.1.1", false}, {"0.1.1.1", true}, {"0.1", false},
      {"0.2.0-beta", true}, {"0.1.0", false}, {"vv1.0", true},   {"+0.+1.+2", true},
      {"1.x.0", true},      {"", false},      {"0.0.9", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_newer(c.candidate, kProgramVersion), c.newer) << c.candidate;
  }
}

TEST(ReleaseInfo, ParsesTheRecordAndResolvesTheAddressForThisPlatform) {
  auto r = ReleaseInfo::parse(
      R"({"version":"0.2.0","changelog":"fixes","downloads":{"linux":"  ","windows":"w"},
          "download_url":"https://x/any","sha256":"AB","extra":1})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->version, "0.2.0");
  EXPECT_EQ(r->changelog, "fixes");
  EXPECT_EQ(r->sha256, "AB");
  // A blank entry for this platform falls back to the general address.
  EXPECT_EQ(r->resolve_download_url(), "https://x/any");

  auto linux_only = ReleaseInfo::parse(R"({"version":"1","downloads":{"linux":"https://x/l"}})");
  ASSERT_TRUE(linux_only);
  EXPECT_EQ(linux_only->resolve_download_url(), "https://x/l");
  // A blank general address counts as none, so there is nothing to fall back to.
  EXPECT_EQ(ReleaseInfo::parse(R"({"version":"1","download_url":" "})")->resolve_download_url(),
            std::nullopt);

  // The version must be present and a string, and downloads must be an object. A null changelog,
  // in the last line, is accepted.
  EXPECT_FALSE(ReleaseInfo::parse(R"({"changelog":"no version"})"));
  EXPECT_FALSE(ReleaseInfo::parse(R"({"version":2})"));
  EXPECT_FALSE(ReleaseInfo::parse(R"({"version":"1","downloads":["x"]})"));
  EXPECT_FALSE(ReleaseInfo::parse("not json"));
  EXPECT_TRUE(ReleaseInfo::parse(R"({"version":"1","changelog":null})"));
}

TEST(UpdateAddress, OnlyHttpsOrPlainHttpToThisComputer) {
  EXPECT_TRUE(check_update_address("https://example.com/vrr"));
  EXPECT_TRUE(check_update_address("http://127.0.0.1:8080/vrr"));
  EXPECT_TRUE(check_update_address("http://localhost/vrr"));
  EXPECT_TRUE(check_update_address("http://[::1]/vrr"));
  EXPECT_FALSE(check_update_address("http://example.com/vrr"));
  // A private network address is still another computer; plain http passes for loopback alone.
  EXPECT_FALSE(check_update_address("http://192.168.1.2/vrr"));
  EXPECT_FALSE(check_update_address("ftp://example.com/vrr"));

  // The target would be acceptable as a first address, but a redirect may not step down from
  // https. Going up from loopback http to https is allowed.
  EXPECT_FALSE(check_update_redirect("https://a.example/x", "http://127.0.0.1/x"));
  EXPECT_FALSE(check_update_redirect("http://127.0.0.1/x", "http://b.example/x"));
  EXPECT_TRUE(check_update_redirect("http://127.0.0.1/x", "https://b.example/x"));
}

TEST(ReleaseCandidates, EnvironmentAddressFirstThenTheService) {
  // The spaces around the address must be trimmed, and both trailing slashes of the service
  // address dropped before the path is joined.
  test::ScopedEnv env("VONTARI_UPDATE_URL", "  https://mirror.example/v.json ");
  auto c = Updater::release_candidates("https://api.example.com//");
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0], "https://mirror.example/v.json");
  EXPECT_EQ(c[1],
            "https://api.example.com/api/cli/version?os=linux&arch=" + std::string(architecture()));
  // A blank value counts as not set, so the default address takes the first place.
  test::ScopedEnv unset("VONTARI_UPDATE_URL", "  ");
  EXPECT_EQ(Updater::release_candidates("https://s")[0], kDefaultReleaseUrl);
}

}  // namespace
}  // namespace vrr::updater
