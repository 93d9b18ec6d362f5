// The fake collaboration service as a program, to run beside the runner by hand:
//
//   fake-vontari-service --port 5080
//   VONTARI_API_URL=http://127.0.0.1:5080 vontari-ro-rirado login --api-key demo-key
//       --api-secret demo-secret   (one line)
//
// It seeds one AI assistant (API key "demo-key", secret "demo-secret") and one person
// (e-mail "person@example.test", password "password", a task assigned to the assistant) and
// serves until it is interrupted.

#include "fakes/fake_hub.hpp"
#include "fakes/fake_vontari_service.hpp"

#include <nlohmann/json.hpp>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

asio::awaitable<void> pipe(std::shared_ptr<tcp::socket> from, std::shared_ptr<tcp::socket> to) {
  char buf[16 * 1024];
  try {
    for (;;) {
      std::size_t n = co_await from->async_read_some(asio::buffer(buf), asio::use_awaitable);
      co_await asio::async_write(*to, asio::buffer(buf, n), asio::use_awaitable);
    }
  } catch (const std::exception&) {
  }
  boost::system::error_code ec;
  to->shutdown(tcp::socket::shutdown_send, ec);
}

// The test server always takes a port the system chooses; a fixed port the user asked for
// is served by relaying its connections there.
asio::awaitable<void> relay(tcp::acceptor acceptor, std::uint16_t target) {
  for (;;) {
    auto client =
        std::make_shared<tcp::socket>(co_await acceptor.async_accept(asio::use_awaitable));
    auto upstream = std::make_shared<tcp::socket>(acceptor.get_executor());
    boost::system::error_code ec;
    upstream->connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), target), ec);
    if (ec) continue;
    asio::co_spawn(acceptor.get_executor(), pipe(client, upstream), asio::detached);
    asio::co_spawn(acceptor.get_executor(), pipe(upstream, client), asio::detached);
  }
}

int usage() {
  std::cerr << "usage: fake-vontari-service [--port N]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long port = 0;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      port = std::strtoul(argv[++i], &end, 10);
      if (*end != '\0' || port > 65535) return usage();
    } else {
      return usage();
    }
  }

  vrr::test::FakeVontariService service;
  vrr::test::FakeAccount assistant;
  assistant.id = "assistant-1";
  assistant.name = "Demo Assistant";
  assistant.nickname = "demo";
  assistant.email = "assistant@example.test";
  assistant.api_key = "demo-key";
  assistant.api_secret = "demo-secret";
  service.add_account(assistant);
  vrr::test::FakeAccount person;
  person.id = "person-1";
  person.name = "Demo Person";
  person.nickname = "person";
  person.email = "person@example.test";
  person.password = "password";
  person.is_assistant = false;
  service.add_account(person);
  service.add_task({{"id", "task-1"},
                    {"jobTitle", "Try the runner"},
                    {"status", 0},
                    {"deadLine", "2030-01-01T09:00:00"},
                    {"labels", {{{"name", "cli"}}}},
                    {"users", {{{"id", "assistant-1"}, {"name", "Demo Assistant"}}}}});

  // The real-time hub at /inboxhub, pinging every 15 s like the real one.
  vrr::test::FakeHub hub(service);

  // Controls for trying the runner by hand (not part of the real service):
  //   POST /_fake/message  {"room": "dm-1", "kind": 3, "text": "$ echo hi"}
  //       pushes a message from the demo person to every connected runner;
  //   GET  /_fake/comments?room=dm-1
  //       lists what was posted in the room;
  //   GET  /_fake/requests, GET /_fake/frames
  //       list every request the service received and every frame the runners sent to the
  //       hub, in order (to compare what two builds of the runner say to the service).
  service.server().route("POST", "/_fake/message", [&hub, &service](const auto& req) {
    auto body = nlohmann::json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("text") || !body["text"].is_string()) {
      return vrr::test::HttpReply::text(400, "expected {\"room\", \"kind\", \"text\"}\n");
    }
    vrr::test::FakeComment comment;
    comment.room_id = body.value("room", "dm-1");
    comment.room_kind = std::to_string(body.value("kind", 3));
    comment.detail = body["text"].template get<std::string>();
    comment.created_by = "person-1";
    nlohmann::json event = {{"dynamicId", comment.room_id},
                            {"dynamicType", body.value("kind", 3)},
                            {"createdBy", "person-1"},
                            {"senderName", "Demo Person"},
                            {"text", comment.detail}};
    event["commentId"] = service.add_comment(std::move(comment));
    hub.push_invocation("ReceiveInboxEvent", nlohmann::json::array({event}));
    return vrr::test::HttpReply::json(event.dump() + "\n");
  });
  service.server().route("GET", "/_fake/comments", [&service](const auto& req) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& c : service.comments_in(req.query_param("room").value_or("dm-1"))) {
      list.push_back({{"id", c.id},
                      {"replyTo", c.reply_to.value_or("")},
                      {"text", c.detail},
                      {"files", c.file_ids}});
    }
    return vrr::test::HttpReply::json(list.dump(2) + "\n");
  });

  service.server().route("GET", "/_fake/requests", [&service](const auto&) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& r : service.server().requests()) {
      if (r.path.starts_with("/_fake/")) continue;
      nlohmann::json headers = nlohmann::json::object();
      for (const auto& [name, value] : r.headers) headers[name] = value;
      list.push_back(
          {{"method", r.method}, {"target", r.target}, {"headers", headers}, {"body", r.body}});
    }
    return vrr::test::HttpReply::json(list.dump(2) + "\n");
  });
  service.server().route("GET", "/_fake/frames", [&hub](const auto&) {
    return vrr::test::HttpReply::json(nlohmann::json(hub.frames()).dump(2) + "\n");
  });

  asio::io_context io;
  std::uint16_t shown = service.port();
  if (port != 0) {
    tcp::acceptor acceptor(io);
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), static_cast<std::uint16_t>(port));
    boost::system::error_code ec;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
      std::cerr << "fake-vontari-service: cannot listen on 127.0.0.1:" << port << ": "
                << ec.message() << "\n";
      return 1;
    }
    asio::co_spawn(io, relay(std::move(acceptor), service.port()), asio::detached);
    shown = static_cast<std::uint16_t>(port);
  }

  std::cout << "Fake Vontari service on http://127.0.0.1:" << shown << "\n"
            << "  assistant API key: demo-key, secret: demo-secret\n"
            << "  person: person@example.test / password\n"
            << std::flush;

  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code&, int) { io.stop(); });
  io.run();
  return 0;
}
