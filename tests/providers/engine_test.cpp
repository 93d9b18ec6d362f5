#include "providers/engine.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vrr {
namespace {

// Every spelling accepted for an engine, and whether the engine factory knows it too.
struct Spelling {
  const char* name;
  Engine engine;
  bool factory;
};
constexpr Spelling kSpellings[] = {
    {"antigravity", Engine::Antigravity, true},
    {"agy", Engine::Antigravity, true},
    {"gemini", Engine::Antigravity, false},
    {"claude-code", Engine::ClaudeCode, true},
    {"claude", Engine::ClaudeCode, true},
    {"claudecode", Engine::ClaudeCode, false},
    {"anthropic", Engine::ClaudeCode, false},
    {"codex", Engine::Codex, true},
    {"openai", Engine::Codex, true},
    {"local-api", Engine::LocalApi, true},
    {"local", Engine::LocalApi, false},
    {"ollama", Engine::LocalApi, true},
    {"lmstudio", Engine::LocalApi, true},
    {"lm-studio", Engine::LocalApi, false},
    {"yerel", Engine::LocalApi, false},
    {"openai-compatible", Engine::LocalApi, true},
    {"shell", Engine::Shell, true},
    {"terminal", Engine::Shell, false},
    {"bash", Engine::Shell, false},
    {"sh", Engine::Shell, false},
};

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return s;
}

TEST(EngineTable, EverySpellingNamesItsEngine) {
  std::size_t listed = 0;
  for (const EngineTraits& t : kEngines) listed += t.aliases.size();
  EXPECT_EQ(listed, std::size(kSpellings)) << "a spelling was added or dropped";

  for (const Spelling& s : kSpellings) {
    EXPECT_EQ(engine_from_name(s.name), s.engine) << s.name;
    EXPECT_EQ(engine_from_name(" " + upper(s.name) + "\t"), s.engine) << s.name;
    // The factory ignores letter case but not white space, and runs what it does not know on
    // the default engine.
    EXPECT_EQ(factory_engine(upper(s.name)), s.factory ? s.engine : kDefaultEngine) << s.name;
    EXPECT_EQ(factory_engine(std::string(" ") + s.name), kDefaultEngine) << s.name;
  }
}

TEST(EngineTable, UnknownNamesAreNone) {
  for (const char* name : {"", " ", "cli", "claude code", "gpt", "lm studio", "shell2", "agy-"}) {
    EXPECT_EQ(engine_from_name(name), std::nullopt) << name;
    EXPECT_EQ(engine_from_id(name), std::nullopt) << name;
    EXPECT_EQ(factory_engine(name), kDefaultEngine) << name;
  }
}

TEST(EngineTable, IdsRoundTripExactly) {
  for (const EngineTraits& t : kEngines) {
    EXPECT_EQ(&engine_traits(t.engine), &t);
    EXPECT_EQ(engine_from_id(engine_id(t.engine)), t.engine) << t.id;
    EXPECT_EQ(normalize_provider_name(t.id), std::string(t.id));
    EXPECT_EQ(factory_engine(t.id), t.engine) << t.id;
    // Ids are read as stored: no other spelling, no other letter case.
    EXPECT_EQ(engine_from_id(upper(std::string(t.id))), std::nullopt) << t.id;
    EXPECT_EQ(engine_from_id(std::string(t.id) + " "), std::nullopt) << t.id;
  }
  EXPECT_EQ(engine_from_id("claude"), std::nullopt);
}

TEST(EngineTable, CapabilitiesAsTheEnginesHaveThem) {
  struct Case {
    Engine engine;
    std::string_view tool;
    bool keeps_sessions;
    bool writes_files;
    bool runs_commands;
    bool always_available;
  };
  const Case cases[] = {
      {Engine::Antigravity, "agy", true, true, false, false},
      {Engine::ClaudeCode, "claude", true, true, false, false},
      {Engine::Codex, "codex", true, true, false, false},
      {Engine::LocalApi, "", false, false, false, false},
      {Engine::Shell, "", false, true, true, true},
  };
  for (const Case& c : cases) {
    const EngineTraits& t = engine_traits(c.engine);
    EXPECT_EQ(t.tool, c.tool) << t.id;
    EXPECT_EQ(engine_keeps_sessions(c.engine), c.keeps_sessions) << t.id;
    EXPECT_EQ(t.writes_files, c.writes_files) << t.id;
    EXPECT_EQ(t.runs_commands, c.runs_commands) << t.id;
    EXPECT_EQ(t.always_available, c.always_available) << t.id;
    EXPECT_FALSE(t.approval_channel || t.streams_events || t.posts_own_answer) << t.id;
  }
  EXPECT_EQ(kCheckedEngines,
            (std::array{Engine::Antigravity, Engine::ClaudeCode, Engine::Codex, Engine::LocalApi}));
}

TEST(NormalizeProviderName, MapsAliasesToCanonicalIds) {
  const std::pair<const char*, const char*> cases[] = {
      {"antigravity", "antigravity"},
      {"AGY", "antigravity"},
      {"gemini", "antigravity"},
      {"  Claude ", "claude-code"},
      {"claudecode", "claude-code"},
      {"anthropic", "claude-code"},
      {"codex", "codex"},
      {"OpenAI", "codex"},
      {"ollama", "local-api"},
      {"lm-studio", "local-api"},
      {"yerel", "local-api"},
      {"openai-compatible", "local-api"},
      {"bash", "shell"},
      {"Terminal", "shell"},
      {"sh", "shell"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(normalize_provider_name(in), want) << in;
  for (const char* in : {"cli", "", "claude code", "gpt"}) {
    EXPECT_EQ(normalize_provider_name(in), std::nullopt) << in;
  }
}

TEST(ProviderDisplayName, BothLanguagesAndUnknownNames) {
  EXPECT_EQ(provider_display_name("claude", Lang::Tr), "Claude Code");
  EXPECT_EQ(provider_display_name("codex", Lang::En), "OpenAI Codex");
  EXPECT_EQ(provider_display_name("ollama", Lang::En), "Local AI API (Ollama / LM Studio)");
  EXPECT_EQ(provider_display_name("ollama", Lang::Tr), "Yerel AI API (Ollama / LM Studio)");
  EXPECT_EQ(provider_display_name("shell", Lang::En), "Local Terminal (Shell)");
  EXPECT_EQ(provider_display_name("shell", Lang::Tr), "Yerel Terminal (Shell)");
  EXPECT_EQ(provider_display_name("something-else", Lang::En), "Antigravity (agy)");
}

}  // namespace
}  // namespace vrr
