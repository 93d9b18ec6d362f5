/*
 * Checks how a Claude run is put together and read back: the argument list, the answer, session
 * id, model name and usage taken from the output, and the lookup of the configured model. The
 * output tests start no tool. They build a captured run by hand, pass it to read_claude_output and
 * compare the reading with a table row. The settings test writes real files under a temporary home
 * and sets environment variables for one scope at a time, so its steps build on each other and
 * must stay in order.
 */
#include "providers/claude.hpp"
#include "temp_home.hpp"
#include "util/files.hpp"

#include <gtest/gtest.h>

namespace vrr::providers {
namespace {

using Args = std::vector<std::string>;

// Whole vectors are compared, so a moved flag fails as surely as a missing one. The -p stays last
// because a prompt sent as an argument is appended directly after it.
TEST(ClaudeArgs, FollowTheToolsOrder) {
  EXPECT_EQ(build_claude_args(std::nullopt, std::nullopt),
            (Args{"--dangerously-skip-permissions", "--output-format", "json", "-p"}));
  // Each optional value adds two separate arguments, flag then value, and the session comes before
  // the model.
  EXPECT_EQ(build_claude_args(std::string("opus"), std::string("s-1")),
            (Args{"--dangerously-skip-permissions", "--output-format", "json", "--resume", "s-1",
                  "--model", "opus", "-p"}));
}

// One row: a captured run, and the answer and session id that must be read from it. No session
// means none may be stored for the room.
struct ReadCase {
  std::string name;
  BoundedCommandOutput run;
  ProviderOutput expected;
  std::optional<std::string> session;
};

// The exit code comes before standard error, so a row that sets err has to spell out the code,
// even when it is 0.
BoundedCommandOutput ran(std::string out, int code = 0, std::string err = "") {
  return {std::move(out), std::move(err), ExitStatus::from_code(code)};
}

// Leaves usage unset, which suits the rows compared with it, since none of their outputs reports
// any.
ProviderOutput answer(bool success, std::string content, std::optional<std::string> model) {
  return {success, std::move(content), "Claude Code", std::move(model)};
}

// Each row is read with "engine-model" as the engine's own model. A row expecting that name shows
// that the output named none, while "sonnet" in the first row shows that the output's model wins.
// Session id and model are trimmed, but the answer text keeps its spaces.
TEST(ClaudeOutput, ReadsTheJsonResult) {
  // Named because the row needs the text twice: a result that is not text makes the whole output
  // the answer, while the session id beside it is still read.
  const std::string number_result = R"({"result": 42, "session_id": "s"})";
  const std::string weird_flag = R"({"is_error": "no", "result": "text"})";
  // Success needs both a clean exit and an is_error that is either absent or exactly false; "no"
  // and null count as failures. For the session, the first key present decides: session_id 7 is
  // useless, yet it still hides the usable sessionId "c", so the reading has no session.
  const ReadCase cases[] = {
      {"clean answer",
       ran(R"({"type":"result","is_error":false,"result":" Hi! ","session_id":" s-1 ","model":" sonnet "})"),
       answer(true, " Hi! ", "sonnet"), "s-1"},
      {"is_error true", ran(R"({"is_error":true,"result":"API Error","session_id":"s-2"})"),
       answer(false, "API Error", "engine-model"), "s-2"},
      {"is_error of another type is a failure", ran(weird_flag),
       answer(false, "text", "engine-model"), std::nullopt},
      {"is_error null is a failure", ran(R"({"is_error":null,"result":"t"})"),
       answer(false, "t", "engine-model"), std::nullopt},
      {"failing exit beats is_error false", ran(R"({"is_error":false,"result":"r"})", 1),
       answer(false, "r", "engine-model"), std::nullopt},
      {"result of another type gives the whole output", ran(number_result),
       answer(true, number_result, "engine-model"), "s"},
      {"response when there is no result", ran(R"({"response":"resp","content":"c"})"),
       answer(true, "resp", "engine-model"), std::nullopt},
      {"content last", ran(R"({"content":"c"})"), answer(true, "c", "engine-model"), std::nullopt},
      {"sessionId when session_id is absent", ran(R"({"result":"r","sessionId":"camel"})"),
       answer(true, "r", "engine-model"), "camel"},
      {"session_id present but not text", ran(R"({"result":"r","session_id":7,"sessionId":"c"})"),
       answer(true, "r", "engine-model"), std::nullopt},
      {"blank session id", ran(R"({"result":"r","session_id":"  "})"),
       answer(true, "r", "engine-model"), std::nullopt},
      {"progress lines before the result",
       ran("Loading...\n{\"progress\": 1}\n{\"result\":\"final\",\"session_id\":\"s-3\"}\n"),
       answer(true, "final", "engine-model"), "s-3"},
      {"a JSON value that is no object", ran("[1, 2]"), answer(true, "[1, 2]", "engine-model"),
       std::nullopt},
  };
  for (const auto& c : cases) {
    auto reading = read_claude_output(c.run, std::string("engine-model"));
    EXPECT_EQ(reading.output, c.expected) << c.name;
    EXPECT_EQ(reading.session_id, c.session) << c.name;
  }
}

// The output's own model comes first, then the smallest non-blank key of modelUsage. In the first
// row the haiku key wins although it is written second, because "h" sorts before "s". A modelUsage
// that is not an object names nothing, which leaves the engine's model.
TEST(ClaudeOutput, NamesTheModel) {
  struct Case {
    std::string out;
    std::optional<std::string> engine_model;
    std::optional<std::string> model;
  };
  const Case cases[] = {
      {R"({"result":"r","modelUsage":{"claude-sonnet-4-5":{},"claude-haiku-4-5":{}}})",
       std::nullopt, "claude-haiku-4-5"},
      {R"({"result":"r","model":"  ","modelUsage":{" ":{},"Zeta":{},"alpha":{}}})", std::nullopt,
       "Zeta"},  // byte order: upper case first; the blank key is skipped
      {R"({"result":"r","model":5,"modelUsage":{"m":1}})", std::nullopt, "m"},
      {R"({"result":"r","modelUsage":["m"]})", std::string("mine"), "mine"},
      {R"({"result":"r","modelUsage":{}})", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_claude_output(ran(c.out), c.engine_model).output.model_name, c.model) << c.out;
  }
}

// Input is a sum: 3 fresh, 1,500 written to the cache and 12,000 read from it give 13,503. Input,
// output and cost are judged separately, so one can be unknown while the others stand. Only when
// all three are unknown is the usage itself absent.
TEST(ClaudeOutput, ReadsTheReportedUsage) {
  struct Case {
    std::string name;
    std::string out;
    std::optional<Usage> usage;
  };
  // Zero is a real figure and is kept, as the cost of 0 shows. A null cache count adds nothing, so
  // 7 stays 7, but a count of -1 makes the whole input unknown, since a partial sum would pass for
  // the full one.
  const Case cases[] = {
      {"the real result: cache reads and writes count as input",
       R"({"type":"result","subtype":"success","is_error":false,"result":"r","total_cost_usd":0.0421,)"
       R"("usage":{"input_tokens":3,"cache_creation_input_tokens":1500,"cache_read_input_tokens":)"
       R"(12000,"output_tokens":250,"server_tool_use":{"web_search_requests":0},"service_tier":"standard"}})",
       Usage{13503, 250, 0.0421}},
      {"no usage and no cost", R"({"result":"r"})", std::nullopt},
      {"null cache counts are none",
       R"({"result":"r","usage":{"input_tokens":7,"cache_read_input_tokens":null,"output_tokens":2}})",
       Usage{7, 2, std::nullopt}},
      {"only a cost", R"({"result":"r","total_cost_usd":0})",
       Usage{std::nullopt, std::nullopt, 0.0}},
      {"the older cost member", R"({"result":"r","cost_usd":1.5})",
       Usage{std::nullopt, std::nullopt, 1.5}},
      {"only output tokens", R"({"result":"r","usage":{"output_tokens":9}})",
       Usage{std::nullopt, 9, std::nullopt}},
      {"a bad cache count makes the input unknown",
       R"({"result":"r","usage":{"input_tokens":7,"cache_read_input_tokens":-1,"output_tokens":2}})",
       Usage{std::nullopt, 2, std::nullopt}},
      {"negative, fractional and text counts and a negative cost are dropped",
       R"({"result":"r","total_cost_usd":-0.5,"usage":{"input_tokens":-3,"output_tokens":"9"}})",
       std::nullopt},
      {"absurd figures are dropped",
       R"({"result":"r","total_cost_usd":1e300,"usage":{"input_tokens":1e30,"output_tokens":2.5}})",
       std::nullopt},
      {"usage of another type", R"({"result":"r","usage":[1,2]})", std::nullopt},
      {"a failed run reports what it used",
       R"({"is_error":true,"result":"API Error","usage":{"input_tokens":5,"output_tokens":0}})",
       Usage{5, 0, std::nullopt}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_claude_output(ran(c.out), std::nullopt).output.usage, c.usage) << c.name;
  }
  // No JSON result: nothing is known.
  EXPECT_EQ(read_claude_output(ran("plain text\n"), std::nullopt).output.usage, std::nullopt);
}

// Without JSON, the exit status decides the text. A clean exit gives standard output, or standard
// error when the output is blank; a failure gives both streams under a line naming the status.
TEST(ClaudeOutput, FallsBackToTheTextWithoutJson) {
  // The signal row fills the struct directly because ran() can only build a status from an exit
  // code.
  const ReadCase cases[] = {
      {"plain text", ran("plain\n", 0, "warn"), answer(true, "plain\n", std::nullopt),
       std::nullopt},
      {"only standard error", ran(" \n", 0, "note"), answer(true, "note", std::nullopt),
       std::nullopt},
      {"nothing at all", ran("", 0, ""), answer(true, "", std::nullopt), std::nullopt},
      {"failing exit", ran("out", 2, "err"),
       answer(false, "Error (exit exit status: 2):\nout\nerr", std::nullopt), std::nullopt},
      {"truncated JSON", ran("{\"result\": \"cut", 0),
       answer(true, "{\"result\": \"cut", std::nullopt), std::nullopt},
      {"killed by a signal",
       {"", "", ExitStatus::from_signal(9)},
       answer(false, "Error (exit signal: 9 (SIGKILL)):\n\n", std::nullopt),
       std::nullopt},
  };
  for (const auto& c : cases) {
    auto reading = read_claude_output(c.run, std::nullopt);
    EXPECT_EQ(reading.output, c.expected) << c.name;
    EXPECT_EQ(reading.session_id, c.session) << c.name;
  }
}

class ClaudeSettingsTest : public test_support::TempHomeTest {
 protected:
  // Clears the variable for the whole test; a value from the developer's shell would otherwise win
  // over the files written here.
  test_support::ScopedEnv model_env_{"ANTHROPIC_MODEL", std::nullopt};
  // A failed ASSERT leaves only this helper. The test is marked as failed, but its body goes on to
  // the next step.
  void write(const std::string& name, const std::string& content) {
    ASSERT_TRUE(write_file_atomic(home_.path() / ".claude" / name, content).ok());
  }
};

// The order is the environment variable, then settings.local.json, then settings.json. Files stay
// in place between steps, so each result depends on the writes above it.
TEST_F(ClaudeSettingsTest, ReadsTheConfiguredModelInOrder) {
  EXPECT_EQ(ClaudeCodeProvider::read_configured_model(), std::nullopt);
  write("settings.json", R"({"model": "opus"})");
  EXPECT_EQ(ClaudeCodeProvider::read_configured_model(), "opus");
  write("settings.local.json", R"({"model": " haiku "})");
  EXPECT_EQ(ClaudeCodeProvider::read_configured_model(), "haiku");
  // An invalid local file counts as absent.
  write("settings.local.json", "{oops");
  // The broken local file stays for the rest of the test, so the later "opus" has to get past it
  // too.
  EXPECT_EQ(ClaudeCodeProvider::read_configured_model(), "opus");
  {
    test_support::ScopedEnv env("ANTHROPIC_MODEL", "  claude-sonnet-4-5 ");
    EXPECT_EQ(ClaudeCodeProvider::read_configured_model(), "claude-sonnet-4-5");
  }
  {
    // A blank variable counts as unset, so the lookup goes on to the files.
    test_support::ScopedEnv env("ANTHROPIC_MODEL", "   ");
    EXPECT_EQ(ClaudeCodeProvider::read_configured_model(), "opus");
  }
  // USERPROFILE wins over HOME.
  test_support::TempDir profile;
  // The new profile folder is empty while the files under HOME still name "opus". Finding no model
  // shows that HOME is not tried as a second choice.
  test_support::ScopedEnv profile_env("USERPROFILE", profile.str());
  EXPECT_EQ(ClaudeCodeProvider::read_configured_model(), std::nullopt);
}

}  // namespace
}  // namespace vrr::providers
