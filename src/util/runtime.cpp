#include "util/runtime.hpp"

#include <boost/asio/thread_pool.hpp>

#include <algorithm>

namespace vrr {

namespace {
// The blocking pool of the runtime that owns the current thread.
thread_local boost::asio::thread_pool* current_blocking_pool = nullptr;
}  // namespace

Runtime::Runtime(unsigned threads) {
  if (threads == 0) threads = std::max(2u, std::thread::hardware_concurrency());
  work_.emplace(io_.get_executor());
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i)
    threads_.emplace_back([this] {
      current_blocking_pool = &blocking_;
      io_.run();
    });
}

Runtime::~Runtime() {
  shutdown();
}

void Runtime::shutdown() {
  work_.reset();
  io_.stop();
  for (auto& t : threads_) {
    if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
  }
  threads_.clear();
  // Jobs not started yet are dropped; running ones finish and queue their results on the
  // stopped context, which discards them when it is destroyed.
  blocking_.stop();
  blocking_.join();
}

boost::asio::any_io_executor blocking_executor() {
  if (current_blocking_pool) return current_blocking_pool->get_executor();
  // Created on first use and kept for the life of the process.
  static boost::asio::thread_pool* pool = new boost::asio::thread_pool(4);
  return pool->get_executor();
}

}  // namespace vrr
