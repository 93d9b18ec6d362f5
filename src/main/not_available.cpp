/*
 * Builds an error that quotes the given command name.
 */
#include "main/commands.hpp"

namespace vrr::app {

Error not_available_yet(std::string_view command) {
  return Error("the '" + std::string(command) + "' command is not available in this build yet");
}

}  // namespace vrr::app
