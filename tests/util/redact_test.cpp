#include "util/redact.hpp"
#include "util/log.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace vrr {
namespace {

TEST(Redact, UrlCredentialsAreRemoved) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"Invalid proxy setting: http://bob:s3cret@proxy:8080",
       "Invalid proxy setting: http://***@proxy:8080"},
      {"(http://key@127.0.0.1:11434/v1): refused", "(http://***@127.0.0.1:11434/v1): refused"},
      {"a http://u:p@h/x?mail=a@b.c b https://h/y", "a http://***@h/x?mail=a@b.c b https://h/y"},
      {"http://u@p@h:1/", "http://***@h:1/"},
      {"`http://u:p@h`", "`http://***@h`"},
      {"no url, only a@b.c", "no url, only a@b.c"},
      {"https://api.example.com/api", "https://api.example.com/api"},
      {"two: ws://a:b@x ws://c:d@y", "two: ws://***@x ws://***@y"},
      {"ends with ://", "ends with ://"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_url_credentials(c.in), c.out) << c.in;
}

TEST(Redact, ControlCharactersAreShownNotActedOn) {
  EXPECT_EQ(escape_control_chars("a\nb\r\tc"), "a\\nb\\r\\tc");
  EXPECT_EQ(escape_control_chars("\x1b[2J\x07\x7f"), "\\x1b[2J\\x07\\x7f");
  EXPECT_EQ(escape_control_chars("csi \xc2\x9b"
                                 "31m"),
            "csi \\u009b31m");
  EXPECT_EQ(escape_control_chars("Türkçe ✓ \xc2\xa0"), "Türkçe ✓ \xc2\xa0");
}

TEST(Redact, LogLinesCarryNeitherEscapesNorUrlPasswords) {
  ::setenv("NO_COLOR", "1", 1);
  log::init();
  auto logger = log::get("vontari_ro_rirado::redact_test");
  ::testing::internal::CaptureStdout();
  logger->info("Skipping self-posted echo message: '{}'", "\x1b]0;owned\x07line\nfake line");
  logger->warn("proxy http://bob:s3cret@proxy:8080 failed");
  const std::string out = ::testing::internal::GetCapturedStdout();
  ::unsetenv("NO_COLOR");
  EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  EXPECT_NE(out.find("'\\x1b]0;owned\\x07line\\nfake line'\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("s3cret"), std::string::npos) << out;
  EXPECT_NE(out.find("http://***@proxy:8080 failed\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace vrr

#include "util/json_depth.hpp"

namespace vrr {
namespace {

TEST(JsonDepth, CountsContainersOutsideStrings) {
  const auto nested = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  EXPECT_TRUE(json_depth_within(nested(64)));
  EXPECT_FALSE(json_depth_within(nested(65)));
  EXPECT_FALSE(json_depth_within(nested(1'000'000)));
  EXPECT_TRUE(json_depth_within(R"({"a":[1,{"b":"[[[[{{{{"}],"c":"\"[[["})", 3));
  EXPECT_FALSE(json_depth_within(R"({"a":[1,{"b":[]}]})", 3));
  EXPECT_TRUE(json_depth_within(R"({"a":"x\\"}[[)", 3));
  EXPECT_TRUE(json_depth_within(""));
}

}  // namespace
}  // namespace vrr
