#pragma once
// The engines the runner drives and what the rest of the program knows about each, in one
// table: the name it is stored and shown under, the tool it starts, the spellings users may
// type, its names for people, and what it can do. Code asks the table; engine names are read
// once, where they come in from a file, a command line or a chat message.

#include "i18n/lang.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vrr {

// In the order lists show them.
enum class Engine { Antigravity, ClaudeCode, Codex, LocalApi, Shell };

// Unknown names run on this engine, and it is the configured one when nothing says otherwise.
inline constexpr Engine kDefaultEngine = Engine::Antigravity;

// Where an engine keeps a room's conversation between runs.
enum class SessionStore {
  None,                 // nowhere: every run starts afresh
  ProviderSessions,     // the tool's session id, "<id>:<room>" in provider_sessions.json
  AntigravitySessions,  // the tool's conversation id, "cli:<room>" in antigravity_sessions.json
};

// When a run's prompt carries the room's recent conversation in front of the message.
enum class PromptHistory {
  Always,          // the engine remembers nothing between runs
  WithoutSession,  // only while no stored session continues the conversation
  Never,           // the tool continues the conversation itself, or the prompt is a command line
};

// A spelling accepted for an engine, lower case. The engine factory is handed canonical ids
// and knows only some spellings: any other name it gets runs on the default engine.
struct EngineAlias {
  std::string_view spelling;
  bool known_to_factory = false;
};

struct EngineTraits {
  Engine engine;
  std::string_view id;    // the name in the files, the dashboard and the engine's `name()`
  std::string_view tool;  // the command-line tool it starts; empty for none
  std::span<const EngineAlias> aliases;  // every accepted spelling, the id among them
  std::string_view display_en;
  std::string_view display_tr;
  SessionStore session;
  PromptHistory history;
  // The words between the tool and the session id that continue a session in a terminal.
  std::string_view resume_words;
  bool writes_files;      // its tool writes files of its own, which an answer may link to
  bool runs_commands;     // runs the prompt as a command line: only permitted users may
  bool always_available;  // needs nothing installed or running
  // What later features build on; no engine offers them yet.
  bool approval_channel = false;  // asks the room before a risky step
  bool streams_events = false;    // reports its progress while it runs
  bool posts_own_answer = false;  // posts its answer in the room itself (through MCP)
};

namespace engine_table {

inline constexpr EngineAlias kAntigravityNames[] = {
    {"antigravity", true}, {"agy", true}, {"gemini"}};
inline constexpr EngineAlias kClaudeCodeNames[] = {
    {"claude-code", true}, {"claude", true}, {"claudecode"}, {"anthropic"}};
inline constexpr EngineAlias kCodexNames[] = {{"codex", true}, {"openai", true}};
inline constexpr EngineAlias kLocalApiNames[] = {
    {"local-api", true}, {"local"}, {"ollama", true},           {"lmstudio", true},
    {"lm-studio"},       {"yerel"}, {"openai-compatible", true}};
inline constexpr EngineAlias kShellNames[] = {{"shell", true}, {"terminal"}, {"bash"}, {"sh"}};

}  // namespace engine_table

// Indexed by the enum.
inline constexpr std::array<EngineTraits, 5> kEngines{{
    {
        .engine = Engine::Antigravity,
        .id = "antigravity",
        .tool = "agy",
        .aliases = engine_table::kAntigravityNames,
        .display_en = "Antigravity (agy)",
        .display_tr = "Antigravity (agy)",
        .session = SessionStore::AntigravitySessions,
        .history = PromptHistory::Never,
        .resume_words = "--conversation",
        .writes_files = true,
        .runs_commands = false,
        .always_available = false,
    },
    {
        .engine = Engine::ClaudeCode,
        .id = "claude-code",
        .tool = "claude",
        .aliases = engine_table::kClaudeCodeNames,
        .display_en = "Claude Code",
        .display_tr = "Claude Code",
        .session = SessionStore::ProviderSessions,
        .history = PromptHistory::WithoutSession,
        .resume_words = "--resume",
        .writes_files = true,
        .runs_commands = false,
        .always_available = false,
    },
    {
        .engine = Engine::Codex,
        .id = "codex",
        .tool = "codex",
        .aliases = engine_table::kCodexNames,
        .display_en = "OpenAI Codex",
        .display_tr = "OpenAI Codex",
        .session = SessionStore::ProviderSessions,
        .history = PromptHistory::WithoutSession,
        .resume_words = "resume",
        .writes_files = true,
        .runs_commands = false,
        .always_available = false,
    },
    {
        .engine = Engine::LocalApi,
        .id = "local-api",
        .tool = "",
        .aliases = engine_table::kLocalApiNames,
        .display_en = "Local AI API (Ollama / LM Studio)",
        .display_tr = "Yerel AI API (Ollama / LM Studio)",
        .session = SessionStore::None,
        .history = PromptHistory::Always,
        .resume_words = "",
        // It only returns text: a link in its answer names a file someone else wrote.
        .writes_files = false,
        .runs_commands = false,
        .always_available = false,
    },
    {
        .engine = Engine::Shell,
        .id = "shell",
        .tool = "",
        .aliases = engine_table::kShellNames,
        .display_en = "Local Terminal (Shell)",
        .display_tr = "Yerel Terminal (Shell)",
        .session = SessionStore::None,
        // A conversation in front of a command line would be run too.
        .history = PromptHistory::Never,
        .resume_words = "",
        .writes_files = true,
        .runs_commands = true,
        .always_available = true,
    },
}};

static_assert(std::ranges::all_of(kEngines, [](const EngineTraits& t) {
  return &t == &kEngines[static_cast<std::size_t>(t.engine)];
}));

constexpr const EngineTraits& engine_traits(Engine engine) {
  return kEngines[static_cast<std::size_t>(engine)];
}
constexpr std::string_view engine_id(Engine engine) {
  return engine_traits(engine).id;
}
constexpr std::string_view engine_tool(Engine engine) {
  return engine_traits(engine).tool;
}
constexpr std::string_view engine_display_name(Engine engine, Lang lang) {
  const EngineTraits& t = engine_traits(engine);
  return lang == Lang::En ? t.display_en : t.display_tr;
}
// The engine keeps a conversation to continue at all (not whether it has one for a room).
constexpr bool engine_keeps_sessions(Engine engine) {
  return engine_traits(engine).session != SessionStore::None;
}

// The engines that are checked before a run (every one not always available), in list order.
inline constexpr auto kCheckedEngines = [] {
  constexpr auto count = static_cast<std::size_t>(
      std::ranges::count_if(kEngines, [](const EngineTraits& t) { return !t.always_available; }));
  std::array<Engine, count> out{};
  std::size_t next = 0;
  for (const EngineTraits& t : kEngines) {
    if (!t.always_available) out[next++] = t.engine;
  }
  return out;
}();

// A name or alias as users type it: surrounding white space and ASCII letter case ignored.
std::optional<Engine> engine_from_name(std::string_view name);
// A canonical id exactly as stored ("claude-code"); anything else is none.
std::optional<Engine> engine_from_id(std::string_view id);
// The factory's narrower lookup: letter case ignored, white space not; unknown names give the
// default engine.
Engine factory_engine(std::string_view name);

// The canonical id for a name or alias ("claude" -> "claude-code"), or nothing.
std::optional<std::string> normalize_provider_name(std::string_view name);
// The display name for a name or alias; unknown names get the default engine's.
std::string provider_display_name(std::string_view engine, Lang lang);

}  // namespace vrr
