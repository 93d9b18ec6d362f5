// The MCP entry in the tools' JSON settings, the MCP address rules and the legacy clean-up.

#include "mcp/json_config.hpp"
#include "fakes/test_env.hpp"
#include "mcp/mcp_entry.hpp"

#include <gtest/gtest.h>

namespace vrr::mcp {
namespace {

const McpEntry kEntry{"https://mcp.vontari.com/mcp", "k-1", "s-1"};

TEST(McpAddress, OverrideThenLocalThenHosted) {
  struct Case {
    std::string api_url;
    std::optional<std::string> override_url;
    std::string expected;
  };
  const Case cases[] = {
      {"https://api.vontari.com", std::nullopt, "https://mcp.vontari.com/mcp"},
      {"http://LOCALHOST:5000/api", std::nullopt, "http://127.0.0.1:3005/mcp"},
      {"https://127.0.0.1:8443", std::nullopt, "http://127.0.0.1:3005/mcp"},
      // Only the host position counts.
      {"https://api.vontari.com/?next=localhost", std::nullopt, "https://mcp.vontari.com/mcp"},
      {"http://localhost:5000", std::string("  https://own.example/mcp \n"),
       "https://own.example/mcp"},
      {"http://localhost:5000", std::string("   "), "http://127.0.0.1:3005/mcp"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mcp_server_url(c.api_url, c.override_url), c.expected) << c.api_url;
  }
  test::ScopedEnv env("VONTARI_MCP_URL", " https://from-env/mcp ");
  // Without a second argument the override is read from the environment, trimmed by the same rule.
  // The cases above pass theirs explicitly and do not depend on the variable.
  EXPECT_EQ(mcp_server_url("https://api.vontari.com"), "https://from-env/mcp");
}

TEST(McpJson, EntryStylesKeysAscendingNoFinalLineBreak) {
  auto claude = with_mcp_json_entry(std::nullopt, "vontari", EntryStyle::Claude, kEntry);
  ASSERT_TRUE(claude);
  EXPECT_EQ(*claude,
            "{\n  \"mcpServers\": {\n    \"vontari\": {\n      \"headers\": {\n        "
            "\"x-api-key\": \"k-1\",\n        \"x-secret-key\": \"s-1\"\n      },\n      "
            "\"type\": \"http\",\n      \"url\": \"https://mcp.vontari.com/mcp\"\n    }\n  }\n}");
  // Text of whitespace alone gives the same kind of result as no text at all: a new root object
  // with just the entry.
  auto agy =
      with_mcp_json_entry(std::string(" \n\t"), "vontari-mcp", EntryStyle::Antigravity, kEntry);
  ASSERT_TRUE(agy);
  EXPECT_EQ(*agy,
            "{\n  \"mcpServers\": {\n    \"vontari-mcp\": {\n      \"headers\": {\n        "
            "\"x-api-key\": \"k-1\",\n        \"x-secret-key\": \"s-1\"\n      },\n      "
            "\"serverUrl\": \"https://mcp.vontari.com/mcp\"\n    }\n  }\n}");
}

TEST(McpJson, KeepsOtherMembersAndReplacesTheOldEntryWhole) {
  auto out = with_mcp_json_entry(
      std::string(R"({"zeta":"ğ✓","mcpServers":{"vontari":{"type":"sse","url":"old","x":1},)"
                  R"("other":{"command":"npx"}},"alpha":[1,2.5,null,{}]})"),
      "vontari", EntryStyle::Claude, kEntry);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out,
            "{\n  \"alpha\": [\n    1,\n    2.5,\n    null,\n    {}\n  ],\n  \"mcpServers\": {\n"
            "    \"other\": {\n      \"command\": \"npx\"\n    },\n    \"vontari\": {\n"
            "      \"headers\": {\n        \"x-api-key\": \"k-1\",\n        \"x-secret-key\": "
            "\"s-1\"\n      },\n      \"type\": \"http\",\n      \"url\": "
            "\"https://mcp.vontari.com/mcp\"\n    }\n  },\n  \"zeta\": \"ğ✓\"\n}");
  // A `mcpServers` that is no object becomes one.
  auto fixed = with_mcp_json_entry(std::string(R"({"mcpServers":[1]})"), "vontari-mcp",
                                   EntryStyle::Antigravity, kEntry);
  ASSERT_TRUE(fixed);
  EXPECT_NE(fixed->find("\"vontari-mcp\""), std::string::npos);
}

TEST(McpJson, InvalidTextIsAnError) {
  // The last argument is used as the file's name at the start of the error message.
  auto bad = with_mcp_json_entry(std::string("{not json"), "vontari", EntryStyle::Claude, kEntry,
                                 "/h/.claude.json");
  ASSERT_FALSE(bad);
  // rfind with position 0 matches at the start alone, so this is a prefix check; the parser's own
  // wording comes after it.
  EXPECT_EQ(bad.error().message().rfind("/h/.claude.json geçerli bir JSON dosyası değil: ", 0), 0u)
      << bad.error().message();
  // This parses, but an array has no members to hold the entry. It gets a separate message with no
  // parser detail, which is why it can be compared whole.
  auto array = with_mcp_json_entry(std::string("[1]"), "vontari", EntryStyle::Claude, kEntry,
                                   "/h/.claude.json");
  ASSERT_FALSE(array);
  EXPECT_EQ(array.error().message(), "/h/.claude.json kök JSON nesnesi değil");
}

TEST(McpJson, LegacyCodexCleanup) {
  using Action = LegacyCleanup::Action;
  // With the entry gone neither a server nor another setting is left, so the file itself can go.
  EXPECT_EQ(legacy_codex_cleanup(R"({"mcpServers":{"vontari":{"url":"x"}}})").action,
            Action::Delete);
  LegacyCleanup kept = legacy_codex_cleanup(R"({"mcpServers":{"vontari":{},"other":{"url":"y"}}})");
  EXPECT_EQ(kept.action, Action::Rewrite);
  EXPECT_EQ(kept.text,
            "{\n  \"mcpServers\": {\n    \"other\": {\n      \"url\": \"y\"\n    }\n  }\n}");
  // The other root member keeps the file alive. mcpServers is now empty, but it stays as {} and is
  // not dropped.
  LegacyCleanup more = legacy_codex_cleanup(R"({"mcpServers":{"vontari":{}},"v":1})");
  EXPECT_EQ(more.action, Action::Rewrite);
  EXPECT_EQ(more.text, "{\n  \"mcpServers\": {},\n  \"v\": 1\n}");
  // None of these holds the entry in a usable place: another server, broken text, an array root,
  // no mcpServers, and an mcpServers that is an array. Each must be left alone and not deleted.
  for (const char* untouched :
       {R"({"mcpServers":{"other":{}}})", "{bad", "[]", R"({"a":1})", R"({"mcpServers":[]})"}) {
    EXPECT_EQ(legacy_codex_cleanup(untouched).action, Action::Keep) << untouched;
  }
}

}  // namespace
}  // namespace vrr::mcp
