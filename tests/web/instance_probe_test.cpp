// Whether the program on the dashboard's port is ours: the proof it must give for a fresh
// nonce, against the real server and against listeners that are not the dashboard.

#include "web/instance_probe.hpp"
#include "server_fixture.hpp"
#include "web/access.hpp"

namespace vrr::web {
namespace {

// The proof depends on the token, the port and the nonce together. Three cases change just one of
// them, for example port 3722 instead of 3721, and each must fail. The remaining failures are
// bodies without a usable proof, which must give false instead of throwing.
TEST(InstanceProbe, HelloReplyMustCarryTheProofOfThisNonce) {
  const std::string token(64, 'c');
  const std::string nonce = "0123456789abcdef0123";
  struct Case {
    const char* name;
    std::string body;
    bool proves;
  };
  const std::vector<Case> cases = {
      {"the proof", R"({"success":true,"proof":")" + hello_proof(token, 3721, nonce) + R"("})",
       true},
      {"another port's proof", R"({"proof":")" + hello_proof(token, 3722, nonce) + R"("})", false},
      {"another nonce's proof", R"({"proof":")" + hello_proof(token, 3721, nonce + "1") + R"("})",
       false},
      {"another token's proof",
       R"({"proof":")" + hello_proof(std::string(64, 'd'), 3721, nonce) + R"("})", false},
      {"the nonce echoed", R"({"proof":")" + nonce + R"("})", false},
      {"success alone", R"({"success":true})", false},
      {"proof not a string", R"({"proof":1})", false},
      {"not JSON", "<html>hello</html>", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hello_reply_proves(c.body, token, 3721, nonce), c.proves);
  }
}

class InstanceProbeServer : public ServerTest {
 protected:
  void SetUp() override { start(); }
};

// The same running server is asked twice, so only the token differs: the proof it gives does not
// match the one expected for another token.
TEST_F(InstanceProbeServer, OurDashboardProvesItWithOurTokenOnly) {
  EXPECT_TRUE(runtime_.block_on(port_holds_our_dashboard(port_, token_)));
  EXPECT_FALSE(runtime_.block_on(port_holds_our_dashboard(port_, std::string(64, 'b'))));
}

TEST(InstanceProbe, AListenerThatIsNotTheDashboardIsNotOurs) {
  Runtime runtime{1};
  // The replies are a success without a proof, a redirect, and no bytes at all. None of them may
  // count as ours.
  const std::vector<std::string> replies = {
      "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 16\r\n"
      "Connection: close\r\n\r\n{\"success\":true}",
      "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: 0\r\n\r\n",
      "",
  };
  for (const auto& reply : replies) {
    SCOPED_TRACE(reply);
    // Each reply gets its own listener, which lives for one pass of the loop.
    probe::CannedServer impostor(reply);
    EXPECT_FALSE(runtime.block_on(port_holds_our_dashboard(impostor.port(), std::string(64, 'a'))));
  }
  // Nothing listening at all.
  EXPECT_FALSE(
      runtime.block_on(port_holds_our_dashboard(probe::free_port(), std::string(64, 'a'))));
  // This test has no fixture, so it creates its own runtime and shuts it down itself.
  runtime.shutdown();
}

}  // namespace
}  // namespace vrr::web
