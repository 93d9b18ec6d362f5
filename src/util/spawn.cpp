#include "util/spawn.hpp"

#include "util/log.hpp"

#include <boost/asio/co_spawn.hpp>

#include <exception>

namespace vrr {

void spawn_logged(boost::asio::any_io_executor ex, Task<void> task, std::string what,
                  std::string_view log_module) {
  boost::asio::co_spawn(
      ex, std::move(task),
      [what = std::move(what), module = std::string(log_module)](std::exception_ptr e) {
        if (!e) return;
        try {
          std::rethrow_exception(e);
        } catch (const std::exception& ex) {
          log::get(module)->error("{}: {}", what, ex.what());
        } catch (...) {
        }
      });
}

}  // namespace vrr
