#include "util/runtime.hpp"

#include <boost/asio/thread_pool.hpp>

#include <algorithm>

namespace vrr {

Runtime::Runtime(unsigned threads) {
  if (threads == 0) threads = std::max(2u, std::thread::hardware_concurrency());
  work_.emplace(io_.get_executor());
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { io_.run(); });
}

Runtime::~Runtime() { shutdown(); }

void Runtime::shutdown() {
  work_.reset();
  io_.stop();
  for (auto& t : threads_) {
    if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
  }
  threads_.clear();
}

boost::asio::any_io_executor blocking_executor() {
  // Created on first use and kept for the life of the process.
  static boost::asio::thread_pool* pool = new boost::asio::thread_pool(4);
  return pool->get_executor();
}

}  // namespace vrr
