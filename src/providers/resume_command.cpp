#include "providers/resume_command.hpp"

#include "platform/processes.hpp"
#include "providers/antigravity.hpp"
#include "providers/claude.hpp"
#include "providers/codex.hpp"
#include "providers/session_store.hpp"
#include "util/runtime.hpp"
#include "util/strings.hpp"

#include <algorithm>

namespace vrr::providers {
namespace {

bool shell_safe(std::string_view id) {
  for (char c : id) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.';
    if (!plain) return false;
  }
  return true;
}

std::string quoted(std::string_view id) {
  return shell_safe(id) ? std::string(id) : platform::sh_quote(id);
}

}  // namespace

std::optional<std::string> resume_command(std::string_view engine, std::string_view session_id) {
  std::string_view id = trim(session_id);
  if (id.empty()) return std::nullopt;
  if (engine == ClaudeCodeProvider::kId) return "claude --resume " + quoted(id);
  if (engine == CodexProvider::kId) return "codex resume " + quoted(id);
  if (engine == AntigravityProvider::kId) return "agy --conversation " + quoted(id);
  return std::nullopt;
}

Task<std::optional<std::string>> load_resume_command(std::string engine, std::string room) {
  if (is_unstored_room(room)) co_return std::nullopt;
  std::optional<std::string> id;
  if (engine == AntigravityProvider::kId) {
    id = co_await antigravity_store::load_cli_session(room);
  } else if (engine == ClaudeCodeProvider::kId || engine == CodexProvider::kId) {
    id = co_await load_provider_session(engine, room);
  }
  if (!id) co_return std::nullopt;
  co_return resume_command(engine, *id);
}

Task<std::vector<RoomResume>> stored_resume_commands() {
  auto read = [] {
    std::vector<RoomResume> out;
    auto add = [&out](std::string_view engine, std::string_view room, std::string_view id) {
      if (room.empty() || is_unstored_room(room)) return;
      if (auto command = resume_command(engine, id)) {
        out.push_back({std::string(room), std::string(engine), std::move(*command)});
      }
    };
    // "<engine>:<room>" keys; a room id may itself hold a colon.
    for (const auto& [key, id] : JsonMapFile(provider_sessions_path()).load()) {
      auto cut = key.find(':');
      if (cut != std::string::npos) add(key.substr(0, cut), key.substr(cut + 1), id);
    }
    for (const auto& [key, id] : JsonMapFile(antigravity_sessions_path()).load()) {
      if (key.starts_with("cli:")) add(AntigravityProvider::kId, key.substr(4), id);
    }
    std::sort(out.begin(), out.end(), [](const RoomResume& a, const RoomResume& b) {
      return std::tie(a.room, a.engine) < std::tie(b.room, b.engine);
    });
    return out;
  };
  co_return co_await run_blocking(std::move(read));
}

}  // namespace vrr::providers
