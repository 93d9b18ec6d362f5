#pragma once
// The dashboard's log lines, every file of it under one module path.

#include "util/log.hpp"

#include <memory>

namespace vrr::web {

inline std::shared_ptr<spdlog::logger> logger() {
  return log::get("vontari_ro_rirado::web");
}

}  // namespace vrr::web
