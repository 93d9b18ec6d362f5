/*
 * Derives the log folder's path from the environment; it neither creates nor checks the folder.
 */
#include "main/startup.hpp"

#include "util/env.hpp"

namespace vrr::app {

std::filesystem::path background_log_dir() {
  auto home = get_env("USERPROFILE");
  if (!home) home = get_env("HOME");
  return std::filesystem::path(home.value_or(".")) / ".vontari";
}

}  // namespace vrr::app
