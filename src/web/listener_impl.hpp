#pragma once
// The Asio side of Listener, for the server's own .cpp files.

#include "web/listener.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace vrr::web {

struct Listener::Impl {
  explicit Impl(boost::asio::any_io_executor ex) : acceptor(ex) {}
  boost::asio::ip::tcp::acceptor acceptor;
};

}  // namespace vrr::web
