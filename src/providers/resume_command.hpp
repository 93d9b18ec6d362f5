#pragma once
// The terminal command that continues a room's AI tool session on this computer.

#include "providers/engine.hpp"
#include "util/async.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vrr::providers {

// "claude --resume <id>", "codex resume <id>" or "agy --conversation <id>"; nothing for the
// shell, the local API and a blank id. An id with characters a shell would read is quoted.
std::optional<std::string> resume_command(Engine engine, std::string_view session_id);
// The same for a canonical engine id as stored; nothing for any other name.
std::optional<std::string> resume_command(std::string_view engine, std::string_view session_id);

// The stored session of the room's engine turned into that command; nothing when there is none.
Task<std::optional<std::string>> load_resume_command(Engine engine, std::string room);

struct RoomResume {
  std::string room;
  std::string engine;
  std::string command;
  bool operator==(const RoomResume&) const = default;
};

// Every stored room session of the terminal tools, by room then engine.
Task<std::vector<RoomResume>> stored_resume_commands();

}  // namespace vrr::providers
