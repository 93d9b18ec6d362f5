/*
 * Opens a listening TCP socket on the first resolved address that accepts it, and tells an
 * occupied port from other failures. Bind errors carry the host and port as context around the
 * system's message, and the later check searches that chain of texts, so the wording built here
 * and the phrase searched for must stay in step.
 */
#include "web/listener.hpp"

#include "web/listener_impl.hpp"

#include "util/strings.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/this_coro.hpp>

namespace vrr::web {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {
// Lower case, because each line is lowered before the search.
constexpr std::string_view kAddressInUse = "address already in use";
}

Task<Result<Listener>> Listener::bind(std::string host, std::uint16_t port) {
  auto ex = co_await asio::this_coro::executor;
  boost::system::error_code ec;
  tcp::resolver resolver(ex);
  auto results = resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service, ec);
  if (ec || results.empty()) co_return Error("could not resolve to any address");
  Error last("could not resolve to any address");
  for (const auto& entry : results) {
    // A new acceptor for each address, so one left open by a failed attempt is dropped before the
    // next try.
    auto impl = std::make_shared<Listener::Impl>(ex);
    auto& acc = impl->acceptor;
    acc.open(entry.endpoint().protocol(), ec);
    // Each step runs only if the ones before it succeeded, so ec keeps the first failure; open()
    // resets it for the next address.
    if (!ec) acc.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acc.bind(entry.endpoint(), ec);
    if (!ec) acc.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) {
      Listener l;
      l.impl = std::move(impl);
      co_return l;
    }
    if (ec == asio::error::address_in_use) {
      last = Error(ec.message() + " (os error " + std::to_string(ec.value()) + ")", ErrorKind::Io)
                 .context("failed to bind " + host + ":" + std::to_string(port));
    } else {
      last = Error::from(ec).context("failed to bind " + host + ":" + std::to_string(port));
    }
  }
  // When every address fails, the error of the last one tried is returned.
  co_return last;
}

// Asks the socket, so after binding to port 0 this gives the port the system chose; 0 means the
// address could not be read.
std::uint16_t Listener::port() const {
  boost::system::error_code ec;
  auto ep = impl->acceptor.local_endpoint(ec);
  return ec ? 0 : ep.port();
}

bool is_address_in_use(const Error& error) {
  for (const auto& line : error.chain()) {
    if (to_lower_ascii(line).find(kAddressInUse) != std::string::npos) return true;
  }
  return false;
}

}  // namespace vrr::web
