#include "providers/factory.hpp"
#include "providers/installer_spec.hpp"
#include "providers/pending_engine.hpp"
#include "util/runtime.hpp"

#include <gtest/gtest.h>

namespace vrr::providers {
namespace {

std::optional<std::string> model_of(const AiProvider& p) {
  auto* pending = dynamic_cast<const PendingToolProvider*>(&p);
  return pending ? pending->model() : std::nullopt;
}

TEST(Factory, MapsNamesToEngines) {
  struct Case {
    const char* name;
    const char* engine;
  };
  const Case cases[] = {
      {"agy", "antigravity"},
      {"Antigravity", "antigravity"},
      {"codex", "codex"},
      {"OPENAI", "codex"},
      {"shell", "shell"},
      {"claude", "claude-code"},
      {"Claude-Code", "claude-code"},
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

TEST(Factory, PendingEnginesNeverClaimAnAnswer) {
  Runtime rt(1);
  auto engine = create_provider("claude-code", std::string("opus"));
  auto out = rt.block_on([](AiProvider& p) -> Task<std::optional<Result<ProviderOutput>>> {
    ExecutionContext ctx;
    co_return co_await p.execute(ctx);
  }(*engine));
  ASSERT_TRUE(out->ok());
  EXPECT_EQ(**out, (ProviderOutput{false, "Claude Code engine is not available in this build yet",
                                   "Claude Code", "opus"}));
}

TEST(ProviderOutputJson, KeepsMemberOrderAndNullModel) {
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
  EXPECT_EQ(get_install_spec("shell"), std::nullopt);
  EXPECT_EQ(get_install_spec("local-api"), std::nullopt);

  auto codex = get_install_spec("codex");
  ASSERT_TRUE(codex);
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
