#pragma once
// Background work that nobody awaits: started on an executor, and whatever it throws is logged
// under `what` by the module's logger instead of ending the process.

#include "util/async.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <string>
#include <string_view>

namespace vrr {

void spawn_logged(boost::asio::any_io_executor ex, Task<void> task, std::string what,
                  std::string_view log_module);

}  // namespace vrr
