// The WebSocket connection over plain TCP (ws://).
#include "http/websocket_stream_impl.hpp"

namespace vrr::http::detail {

Task<Result<std::shared_ptr<WebSocketConnection::Impl>>> open_plain_websocket(
    beast::tcp_stream stream, const WebSocketOptions& options, std::string host_header,
    std::string target) {
  auto impl = std::make_shared<StreamImpl<beast::tcp_stream>>(std::move(stream));
  impl->options = options;
  if (auto st = co_await impl->upgrade(std::move(host_header), std::move(target)); !st)
    co_return std::move(st).error();
  co_return std::shared_ptr<WebSocketConnection::Impl>(std::move(impl));
}

}  // namespace vrr::http::detail
