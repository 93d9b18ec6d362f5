/*
 * Checks how a provider name and settings become an engine object, and what each engine then
 * reports. Names are matched without regard to case and unknown ones end at antigravity; models
 * are trimmed on both creation paths. The remaining tests fix the JSON form of ProviderOutput and
 * the install recipes, which are looked up by name separately from the factory.
 */
#include "providers/factory.hpp"
#include "providers/antigravity.hpp"
#include "providers/claude.hpp"
#include "providers/codex.hpp"
#include "providers/installer_spec.hpp"
#include "providers/local_api.hpp"
#include "temp_home.hpp"

#include <gtest/gtest.h>

namespace vrr::providers {
namespace {

// Reads the model from the concrete engine type, trying one cast after another. A nullopt can mean
// an engine without a model or a type not listed here, so a new engine needs its own line before
// its model can be tested.
std::optional<std::string> model_of(const AiProvider& p) {
  if (auto* e = dynamic_cast<const ClaudeCodeProvider*>(&p)) return e->model();
  if (auto* e = dynamic_cast<const CodexProvider*>(&p)) return e->model();
  if (auto* e = dynamic_cast<const AntigravityProvider*>(&p)) return e->model();
  if (auto* e = dynamic_cast<const LocalApiProvider*>(&p)) return e->model();
  return std::nullopt;
}

TEST(Factory, MapsNamesToEngines) {
  struct Case {
    const char* name;
    const char* engine;
  };
  // Aliases share one engine, so the expected value is the engine's own name and not the name
  // asked for.
  const Case cases[] = {
      {"agy", "antigravity"},
      {"Antigravity", "antigravity"},
      {"codex", "codex"},
      {"OPENAI", "codex"},
      {"shell", "shell"},
      {"claude", "claude-code"},
      {"Claude-Code", "claude-code"},
      {"ollama", "local-api"},
      {"LMStudio", "local-api"},
      {"OpenAI-Compatible", "local-api"},
      {"LM-Studio", "antigravity"},  // not in the factory's own table
      {" shell", "antigravity"},     // lower-cased, not trimmed
      {"", "antigravity"},
      {"nosuch", "antigravity"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(create_provider(c.name, std::nullopt)->name(), c.engine) << c.name;
  }
}

TEST(Factory, TrimsTheModelAndTreatsBlankAsNone) {
  EXPECT_EQ(model_of(*create_provider("codex", std::string("  gpt-5  "))), "gpt-5");
  EXPECT_EQ(model_of(*create_provider("codex", std::string("   "))), std::nullopt);

  AppConfig config;
  config.model = " sonnet ";
  EXPECT_EQ(model_of(*create_provider_with_config("claude-code", config)), "sonnet");
  config.model = "";
  EXPECT_EQ(model_of(*create_provider_with_config("claude-code", config)), std::nullopt);
}

TEST(Factory, GivesTheLocalApiEngineItsSettings) {
  // Fixes the system language for the whole test. Both the engine made without a config and the
  // unrecognised language at the end fall back to it, so the machine's own setting has no
  // influence.
  test_support::ScopedEnv lang("VONTARI_LANG", "en");
  auto plain = create_provider("local-api", std::string(" qwen "));
  auto* local = dynamic_cast<LocalApiProvider*>(plain.get());
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->base_url(), "http://127.0.0.1:11434/v1");
  EXPECT_EQ(local->api_key(), std::nullopt);
  EXPECT_EQ(local->model(), "qwen");
  EXPECT_EQ(local->language(), Lang::En);

  AppConfig config;
  config.local_api_url = "http://127.0.0.1:1234/v1";
  config.local_api_key = "k";
  // A model of spaces only must arrive as no model, just like the blank string in the test above.
  config.model = "  ";
  config.language = "tr";
  auto configured = create_provider_with_config("lmstudio", config);
  local = dynamic_cast<LocalApiProvider*>(configured.get());
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->base_url(), "http://127.0.0.1:1234/v1");
  EXPECT_EQ(local->api_key(), "k");
  EXPECT_EQ(local->model(), std::nullopt);
  EXPECT_EQ(local->language(), Lang::Tr);

  // A language that is not recognised falls back to the system's.
  config.language = "klingon";
  // The assignment destroys the engine that local points to, so local must not be used from here
  // on; the next line casts the new object again.
  configured = create_provider_with_config("ollama", config);
  EXPECT_EQ(dynamic_cast<LocalApiProvider*>(configured.get())->language(), Lang::En);
}

TEST(ProviderOutputJson, KeepsMemberOrderAndNullModel) {
  // The texts are compared as a whole, so member order counts. The line end in the content is
  // escaped, and a missing model is written as null instead of being left out.
  EXPECT_EQ((ProviderOutput{true, "hi\n", "Local Shell", std::nullopt}).to_json(),
            R"({"success":true,"content":"hi\n","provider_name":"Local Shell","model_name":null})");
  EXPECT_EQ((ProviderOutput{false, "x", "OpenAI Codex", "gpt"}).to_json(),
            R"({"success":false,"content":"x","provider_name":"OpenAI Codex","model_name":"gpt"})");
}

TEST(InstallSpec, FindsRecipesThroughAliases) {
  auto claude = get_install_spec("claude");
  ASSERT_TRUE(claude);
  EXPECT_EQ(claude->provider, "claude-code");
  EXPECT_EQ(claude->binary, "claude");
  EXPECT_EQ(get_install_spec("agy")->label, "Google Antigravity (agy)");
  // These two are valid engine names but have no tool to install, so they have no recipe.
  EXPECT_EQ(get_install_spec("shell"), std::nullopt);
  EXPECT_EQ(get_install_spec("local-api"), std::nullopt);

  auto codex = get_install_spec("codex");
  ASSERT_TRUE(codex);
  // The guide command is the short form for a user to paste. The install command differs: it sets
  // CODEX_NON_INTERACTIVE for the script and also contains an npm install.
  EXPECT_TRUE(codex->unix_guide_command.starts_with("curl -fsSL "));
  EXPECT_TRUE(codex->unix_guide_command.ends_with(" | sh"));
  EXPECT_NE(codex->unix_install_command.find("CODEX_NON_INTERACTIVE=true sh"), std::string::npos);
  EXPECT_NE(codex->unix_install_command.find("npm install -g @openai/codex"), std::string::npos);
  EXPECT_TRUE(
      codex->windows_install_command.starts_with("$env:CODEX_NON_INTERACTIVE='true'; irm "));
  EXPECT_EQ(codex->login_hint(Lang::En),
            "Run `codex login` in your terminal once to sign in with your OpenAI/ChatGPT account.");
}

}  // namespace
}  // namespace vrr::providers
