/*
 * Sends a fresh random nonce to the local port and compares the proof in the reply with one
 * computed here from the same token, port and nonce. The request carries the nonce but not the
 * token.
 */
#include "web/instance_probe.hpp"

#include "http/client.hpp"
#include "web/access.hpp"
#include "web/server.hpp"

#include <nlohmann/json.hpp>

namespace vrr::web {

bool hello_reply_proves(std::string_view body, std::string_view token, std::uint16_t port,
                        std::string_view nonce) {
  // With exceptions off, malformed JSON yields a discarded value, which is not an object and fails
  // the next check.
  auto j = nlohmann::json::parse(body, nullptr, false);
  if (!j.is_object()) return false;
  auto proof = j.find("proof");
  if (proof == j.end() || !proof->is_string()) return false;
  return constant_time_equals(proof->get<std::string>(), hello_proof(token, port, nonce));
}

Task<bool> port_holds_our_dashboard(std::uint16_t port, std::string token,
                                    std::chrono::milliseconds limit) {
  auto nonce = random_hex(32);
  if (!nonce) co_return false;
  http::ClientOptions options;
  options.timeout = limit;
  // A redirect is not followed, so the answer has to come from the port being asked.
  options.max_redirects = 0;
  options.max_body_bytes = 4096;
  http::Client client(options);
  auto reply =
      co_await client.send(http::Request::get(dashboard_url(port) + "/api/hello?nonce=" + *nonce));
  if (!reply || reply->status != 200) co_return false;
  co_return hello_reply_proves(reply->body, token, port, *nonce);
}

}  // namespace vrr::web
