// The fake service's count of the answer posts a server stop cut off, which bounds what the
// fault soak may excuse: only posts the service had not taken count.

#include "fakes/fake_vontari_service.hpp"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>

#include <optional>
#include <string>
#include <vector>

namespace vrr::test {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

TEST(FakeServiceStop, CountsTheAnswerPostsCutOffBeforeTheServiceTookThem) {
  FakeVontariService fake;
  FakeAccount assistant = fake.add_assistant();
  const std::string token = fake.issue_token(assistant.id);
  const std::string body = "DynamicId=r1&DynamicType=1&Detail=hi";
  auto post = [&](std::string path, std::size_t announced, std::string sent) {
    return "POST " + path + " HTTP/1.1\r\nHost: h\r\nAuthorization: Bearer " + token +
           "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(announced) + "\r\n\r\n" + sent;
  };
  struct Case {
    const char* what;
    std::optional<HttpReply> scripted;  // instead of the real answer, held back as long
    std::string request;
    bool whole;  // the request arrives whole (and is handled)
    std::size_t cut;
  };
  const std::vector<Case> cases = {
      {"stored, its reply held back", std::nullopt, post("/api/comment", body.size(), body), true,
       0},
      {"failed, its reply held back", HttpReply::json(500, "{}"),
       post("/api/comment", body.size(), body), true, 1},
      {"its body still on its way", std::nullopt,
       post("/api/comment", body.size(), body.substr(0, 5)), false, 1},
      {"another path", std::nullopt, post("/api/comment/MarkAsRead", 100, "x"), false, 0},
  };
  for (const auto& c : cases) {
    fake.clear_scripts();
    fake.delay("/api/comment", 10s);
    if (c.scripted) fake.script("/api/comment", HttpReply(*c.scripted).with_delay(10s));
    fake.server().start();
    const std::size_t before = fake.server().request_count();
    asio::io_context ioc;
    tcp::socket socket(ioc);
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), fake.port()));
    asio::write(socket, asio::buffer(c.request));
    // Handled before the stop: the server logs a request as it hands it to its handler.
    if (c.whole) {
      ASSERT_TRUE(fake.server().wait_for_requests(before + 1, 2s)) << c.what;
    }
    fake.server().stop();
    EXPECT_EQ(fake.answer_posts_cut_by_last_stop(), c.cut) << c.what;
  }
}

}  // namespace
}  // namespace vrr::test
