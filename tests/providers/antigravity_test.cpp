#include "providers/antigravity.hpp"
#include "temp_home.hpp"
#include "util/files.hpp"

#include <gtest/gtest.h>

namespace vrr::providers {
namespace {

using Args = std::vector<std::string>;

TEST(AgyArgs, FollowTheToolsOrder) {
  const Args head = {"--dangerously-skip-permissions", "--output-format", "json"};
  auto with = [&head](Args tail) {
    Args all = head;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  // Without a prompt the list still ends in -p, because a prompt has to follow it directly.
  EXPECT_EQ(build_agy_args(std::nullopt, std::nullopt, std::nullopt, std::nullopt), with({"-p"}));
  EXPECT_EQ(build_agy_args(std::string("gemini-3-pro"), std::string("c-1"),
                           std::string("  /work/room  "), std::string("hi")),
            with({"--add-dir", "/work/room", "--conversation", "c-1", "--model", "gemini-3-pro",
                  "-p", "hi"}));
  // A blank workspace counts as none, so no --add-dir appears.
  EXPECT_EQ(build_agy_args(std::nullopt, std::nullopt, std::string("  "), std::nullopt),
            with({"-p"}));
}

BoundedCommandOutput agy_ran(std::string out, int code = 0, std::string err = "") {
  return {std::move(out), std::move(err), ExitStatus::from_code(code)};
}

TEST(AgyOutput, ReadsTheJsonResult) {
  struct Case {
    std::string name;
    BoundedCommandOutput run;
    ProviderOutput expected;
    std::optional<std::string> conversation;
  };
  auto out = [](bool ok, std::string content, std::optional<std::string> model) {
    return ProviderOutput{ok, std::move(content), "Antigravity CLI", std::move(model)};
  };
  const std::string numeric = R"({"response": {"text": "x"}, "conversationId": "c"})";
  const Case cases[] = {
      {"clean answer",
       agy_ran(R"({"conversation_id":" c-1 ","status":"success","response":"Hi","model":" m "})"),
       out(true, "Hi", "m"), "c-1"},
      {"status Error in any letter case",
       agy_ran(R"({"conversationId":"c-2","status":"Error","response":"quota"})"),
       out(false, "quota", "engine-model"), "c-2"},
      {"status of another type is no error", agy_ran(R"({"status":1,"content":"c"})"),
       out(true, "c", "engine-model"), std::nullopt},
      {"failing exit with a result", agy_ran(R"({"response":"r","conversation_id":"c-3"})", 3),
       out(false, "r", "engine-model"), "c-3"},
      {"response of another type gives the whole output", agy_ran(numeric),
       out(true, numeric, "engine-model"), "c"},
      {"conversation_id present but not text",
       agy_ran(R"({"response":"r","conversation_id":null,"conversationId":"c"})"),
       out(true, "r", "engine-model"), std::nullopt},
      {"model_name and modelName", agy_ran(R"({"response":"r","model_name":"a","modelName":"b"})"),
       out(true, "r", "a"), std::nullopt},
      {"modelName last", agy_ran(R"({"response":"r","modelName":" b "})"), out(true, "r", "b"),
       std::nullopt},
      {"a present but blank model hides the others",
       agy_ran(R"({"response":"r","model":" ","modelName":"b"})"), out(true, "r", "engine-model"),
       std::nullopt},
      {"progress before the result", agy_ran("Thinking...\n{\"response\":\"done\"}\r\n"),
       out(true, "done", "engine-model"), std::nullopt},
      {"no JSON", agy_ran("plain", 0, "e"), out(true, "plain", "engine-model"), std::nullopt},
      {"no JSON, failing exit", agy_ran("o", 4, "e"),
       out(false, "Error (exit exit status: 4):\no\ne", "engine-model"), std::nullopt},
  };
  for (const auto& c : cases) {
    auto reading = read_agy_output(c.run, std::string("engine-model"));
    EXPECT_EQ(reading.output, c.expected) << c.name;
    EXPECT_EQ(reading.conversation_id, c.conversation) << c.name;
  }
}

TEST(AgyModels, ParsesTheListing) {
  // A tab or a gap of two or more spaces parts id and label. A single space does not, so "two
  // words" yields no model.
  EXPECT_EQ(parse_models_output("Fetching models...\nmodel-a\tModel A\ntwo words\n"),
            (std::vector<ModelInfo>{{"model-a", "Model A"}}));
  EXPECT_EQ(parse_models_output("model-b   Flash\r\n"),
            (std::vector<ModelInfo>{{"model-b", "Flash"}}));
  // Duplicates stay: m1 is listed twice, once without a label. The blank label of m2 becomes
  // nullopt.
  EXPECT_EQ(parse_models_output("  m1  \n\n\tlabel only\nUsage: agy models\nError: nope\n"
                                "m2\t \nm1\tAgain\nx  y z\n"),
            (std::vector<ModelInfo>{
                {"m1", std::nullopt}, {"m2", std::nullopt}, {"m1", "Again"}, {"x", "y z"}}));
  EXPECT_TRUE(parse_models_output("").empty());
  // A lone word such as m1 is a model id, but this one-word progress line is not.
  EXPECT_TRUE(parse_models_output("Fetching...\n").empty());
}

class AgySettingsTest : public test_support::TempHomeTest {};

TEST_F(AgySettingsTest, ReadsTheToolsOwnModel) {
  EXPECT_EQ(AntigravityProvider::read_cli_configured_model(), std::nullopt);
  const auto file = home_.path() / ".gemini" / "antigravity-cli" / "settings.json";
  ASSERT_TRUE(write_file_atomic(file, R"({"model": " gemini-3-flash "})").ok());
  EXPECT_EQ(AntigravityProvider::read_cli_configured_model(), "gemini-3-flash");
  // The file is read on each call; a remembered value would still give gemini-3-flash.
  ASSERT_TRUE(write_file_atomic(file, "not json").ok());
  EXPECT_EQ(AntigravityProvider::read_cli_configured_model(), std::nullopt);
}

}  // namespace
}  // namespace vrr::providers
