#include "providers/resume_command.hpp"

#include "platform/processes.hpp"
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

std::optional<std::string> resume_command(Engine engine, std::string_view session_id) {
  const EngineTraits& traits = engine_traits(engine);
  std::string_view id = trim(session_id);
  if (id.empty() || traits.resume_words.empty()) return std::nullopt;
  return std::string(traits.tool) + " " + std::string(traits.resume_words) + " " + quoted(id);
}

std::optional<std::string> resume_command(std::string_view engine, std::string_view session_id) {
  const std::optional<Engine> known = engine_from_id(engine);
  if (!known) return std::nullopt;
  return resume_command(*known, session_id);
}

Task<std::optional<std::string>> load_resume_command(Engine engine, std::string room) {
  if (is_unstored_room(room)) co_return std::nullopt;
  std::optional<std::string> id;
  switch (engine_traits(engine).session) {
    case SessionStore::AntigravitySessions:
      id = co_await antigravity_store::load_cli_session(room);
      break;
    case SessionStore::ProviderSessions: {
      std::string provider(engine_id(engine));
      id = co_await load_provider_session(provider, room);
      break;
    }
    case SessionStore::None:
      break;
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
      if (key.starts_with("cli:")) add(engine_id(Engine::Antigravity), key.substr(4), id);
    }
    std::sort(out.begin(), out.end(), [](const RoomResume& a, const RoomResume& b) {
      return std::tie(a.room, a.engine) < std::tie(b.room, b.engine);
    });
    return out;
  };
  co_return co_await run_blocking(std::move(read));
}

}  // namespace vrr::providers
