/*
 * Checks the steps an engine goes through around a command-line tool: passing the prompt as an
 * argument or on standard input, wrapping batch files in cmd, finding the JSON result among other
 * output, wording failures, repeating a failed resumed run, and reading the model from a settings
 * file. Most tests are tables whose row name is printed on a mismatch. No tool is started: the
 * retry tests replace it with coroutines that log each call, and the settings tests use a
 * temporary home.
 */
#include "providers/cli_engine_common.hpp"
#include "temp_home.hpp"
#include "util/files.hpp"
#include "util/runtime.hpp"

#include <gtest/gtest.h>

namespace vrr::providers {
namespace {

using nlohmann::json;

// ---- where the prompt goes ----

TEST(ToolInvocation, RoutesThePromptByByteSize) {
  struct Case {
    std::string name;
    std::string prompt;
    // True: the prompt is the last argument and there is no input. False: the arguments stay as
    // given and the prompt becomes the input.
    bool as_argument;
  };
  const std::string two_byte = "\xC5\x9F";  // one character, two bytes
  // 2,000 characters of two bytes make exactly 4,000 bytes, the largest size still passed as an
  // argument. One more "a" gives 4,001 bytes but only 2,001 characters, so a limit counted in
  // characters would let it through.
  std::string exactly_4000_multibyte;
  for (int i = 0; i < 2000; ++i) exactly_4000_multibyte += two_byte;
  // The NUL row gives its length of 3 because a string built from the bare literal would end at
  // the NUL and hold just "a".
  const Case cases[] = {
      {"4,000 bytes", std::string(4000, 'a'), true},
      {"4,001 bytes", std::string(4001, 'a'), false},
      {"4,000 bytes of two-byte characters", exactly_4000_multibyte, true},
      {"4,001 bytes of mixed characters", exactly_4000_multibyte + "a", false},
      {"empty", "", true},
      {"short", "hello world", true},
      // As an argument these would be read as the tool's own options, or cut by the system.
      {"leading dash", "--help me", false},
      {"embedded NUL", std::string("a\0b", 3), false},
      {"inner dash", "a --flag", true},
  };
  for (const auto& c : cases) {
    auto built = build_tool_invocation("/opt/bin/claude", {"--x", "-p"}, c.prompt);
    // Ends the test before the dereference below, which needs a built invocation.
    ASSERT_TRUE(built.ok());
    const auto& inv = *built;
    EXPECT_EQ(inv.command.program, "/opt/bin/claude") << c.name;
    if (c.as_argument) {
      EXPECT_EQ(inv.command.args, (std::vector<std::string>{"--x", "-p", c.prompt})) << c.name;
      // No input is not the same as empty input: the empty prompt is passed as an empty last
      // argument, with nothing for standard input.
      EXPECT_EQ(inv.input, std::nullopt) << c.name;
    } else {
      EXPECT_EQ(inv.command.args, (std::vector<std::string>{"--x", "-p"})) << c.name;
      EXPECT_EQ(inv.input, c.prompt) << c.name;
    }
  }
}

TEST(ToolInvocation, BatchWrappersRunThroughCmdWithThePromptOnStandardInput) {
  // The extension is matched in any letter case. The prompt is short enough to be an argument, yet
  // it goes to standard input, because cmd would interpret it as part of its command line.
  for (std::string program :
       {"C:\\Users\\u\\AppData\\Roaming\\npm\\claude.cmd", "C:\\tools\\CODEX.BAT", "D:\\agy.Cmd"}) {
    auto built = build_tool_invocation(program, {"exec", "--json"}, "short prompt");
    ASSERT_TRUE(built.ok());
    const auto& inv = *built;
    EXPECT_EQ(inv.command.program, "cmd");
    // The wrapper's path follows /C as one argument, and the tool's own arguments come after it
    // unchanged.
    EXPECT_EQ(inv.command.args, (std::vector<std::string>{"/C", program, "exec", "--json"}));
    EXPECT_EQ(inv.input, "short prompt");
  }
  // A model name or session id that cmd would act on never reaches it.
  for (std::string model : {"x & calc", "a|b", "%PATH%", "q\"uote", "line\nbreak", "hi!"}) {
    // Each value holds something cmd treats specially: & and | chain commands, % and ! expand
    // variables, and a quote or line break changes where an argument ends. The prompt is a plain
    // "p", so the refusal can only come from the model argument.
    auto built = build_tool_invocation("C:\\npm\\claude.cmd", {"--model", model}, "p");
    EXPECT_FALSE(built.ok()) << model;
  }
  // The same arguments are harmless without cmd.
  EXPECT_TRUE(build_tool_invocation("/usr/bin/claude", {"--model", "x & calc"}, "p").ok());
  // The check must not be too strict either: dots, colons, slashes and hyphens occur in real model
  // names and have to pass.
  EXPECT_TRUE(
      build_tool_invocation("C:\\npm\\claude.cmd", {"--model", "claude-opus-4.1:x/y"}, "p").ok());

  // Only the extension counts, so a program that is itself called cmd is no batch wrapper.
  EXPECT_FALSE(is_batch_wrapper("C:\\tools\\claude.exe"));
  EXPECT_FALSE(is_batch_wrapper("/usr/bin/cmd"));
  EXPECT_TRUE(is_batch_wrapper("x.BaT"));
}

// ---- finding the JSON result ----

TEST(FindJsonResult, TakesTheWholeOutputElseTheLastObjectLine) {
  struct Case {
    std::string name;
    std::string out;
    // Empty means that no JSON was found, which differs from finding the JSON value null.
    std::optional<json> expected;
  };
  // The whole output is tried first and may be any JSON value, hence 42. After that, lines are
  // tried from the last one upwards, and only those shaped like an object count, so "[1,2]" on its
  // own line is passed over.
  const Case cases[] = {
      {"pretty-printed whole output", "\n{\n  \"a\": 1,\n  \"b\": [2]\n}\n",
       json{{"a", 1}, {"b", json::array({2})}}},
      {"progress lines before the result", "Working...\n50%\n{\"a\":1}\n", json{{"a", 1}}},
      {"the last of several objects", "{\"a\":1}\r\n{\"a\":2}\r\n", json{{"a", 2}}},
      {"a broken last line is skipped", "{\"a\":1}\n{\"a\": oops}\n", json{{"a", 1}}},
      {"a trailing non-object line is skipped", "{\"a\":1}\ndone\n", json{{"a", 1}}},
      {"any JSON value as the whole output", " 42 ", json(42)},
      {"an array line is not object-shaped", "x\n[1,2]\n", std::nullopt},
      {"truncated JSON", "{\"result\": \"half", std::nullopt},
      {"plain text", "just an answer\n", std::nullopt},
      {"empty", "", std::nullopt},
      {"blank", " \n\r\n", std::nullopt},
      {"cut by the output cap", "{\"a\":1,\"b\":\"xx\n...[output truncated]...", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_json_result(c.out), c.expected) << c.name;
}

TEST(FindJsonResult, SurvivesDeeplyNestedInput) {
  // At 200,000 levels, a parser that calls itself once per bracket could exhaust the stack. This
  // input is well formed and must parse; the one below never closes its brackets and must be
  // turned down without a crash.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  auto value = find_json_result(deep);
  ASSERT_TRUE(value);
  EXPECT_TRUE(value->is_array());
  EXPECT_EQ(find_json_result("{\"a\":" + std::string(200000, '[') + "}"), std::nullopt);
}

TEST(OutputLines, SplitsAtNewlinesAndTrims) {
  // An empty line in the middle is kept as an empty entry, but the newline that ends the text adds
  // none. Trimming also removes the "\r" of a Windows line end.
  EXPECT_EQ(output_lines("a\r\n  b  \n\nc"), (std::vector<std::string_view>{"a", "b", "", "c"}));
  EXPECT_EQ(output_lines("a\n"), (std::vector<std::string_view>{"a"}));
  EXPECT_TRUE(output_lines("").empty());
}

TEST(JsonAccess, ToleratesUnexpectedTypes) {
  const json value = {{"s", "  text  "}, {"n", 5}, {"blank", " "}, {"null", nullptr}};
  // A null pointer from json_member is accepted here, so a missing key needs no check of its own
  // before the call.
  EXPECT_EQ(non_blank_string(json_member(value, "s")), "text");
  EXPECT_EQ(non_blank_string(json_member(value, "n")), std::nullopt);
  EXPECT_EQ(non_blank_string(json_member(value, "blank")), std::nullopt);
  EXPECT_EQ(non_blank_string(json_member(value, "missing")), std::nullopt);
  // Asking for a member of something that is no object gives null instead of throwing.
  EXPECT_EQ(json_member(json(7), "s"), nullptr);
  EXPECT_EQ(json_member(json::array({1}), "s"), nullptr);
  // The first present key decides, even when its value is of no use.
  EXPECT_EQ(first_present_member(value, {"missing", "null", "s"}), &value["null"]);
  // Falls back when the member is not text. Unlike non_blank_string, string_or returns the text
  // untrimmed, as the next check shows.
  EXPECT_EQ(string_or(json_member(value, "n"), "whole"), "whole");
  EXPECT_EQ(string_or(json_member(value, "s"), "whole"), "  text  ");
}

// ---- texts of a run ----

TEST(RunTexts, NameTheExitStatusAndBothStreams) {
  // "exit" appears twice because the status describes itself as "exit status: 3" inside the outer
  // "exit" wording. Both streams follow, each after a newline, so two empty ones still leave
  // "\n\n".
  EXPECT_EQ(exit_error_text({"out", "err", ExitStatus::from_code(3)}),
            "Error (exit exit status: 3):\nout\nerr");
  EXPECT_EQ(exit_error_text({"", "", ExitStatus::from_signal(9)}),
            "Error (exit signal: 9 (SIGKILL)):\n\n");

  EXPECT_EQ(plain_answer_text({"out", "err", ExitStatus::from_code(0)}), "out");
  EXPECT_EQ(plain_answer_text({" \n", "err", ExitStatus::from_code(0)}), "err");
  // With both streams blank, standard output is returned as it came, not trimmed.
  EXPECT_EQ(plain_answer_text({" \n", "\t", ExitStatus::from_code(0)}), " \n");

  // Each invalid byte becomes the three-byte replacement character U+FFFD, so the decoded text is
  // valid UTF-8.
  auto decoded = ToolOutput::decode({"a\xff", "b\xfe", ExitStatus::from_code(1)});
  EXPECT_EQ(decoded.out, "a\xEF\xBF\xBD");
  EXPECT_EQ(decoded.err, "b\xEF\xBF\xBD");
  EXPECT_FALSE(decoded.exited_ok());

  // The three names have different uses: the command that was tried, the product to install, and
  // the provider name reported with the answer.
  auto spawn = spawn_failure_output("codex", "OpenAI Codex CLI", "OpenAI Codex",
                                    Error("No such file or directory"), std::string("gpt"));
  EXPECT_EQ(spawn, (ProviderOutput{false,
                                   "Failed to spawn 'codex' CLI: No such file or directory. "
                                   "Ensure OpenAI Codex CLI is installed.",
                                   "OpenAI Codex", "gpt"}));
}

// ---- resume and retry ----

struct Attempts {
  // One entry per run, in order; an empty one is a run without a session.
  std::vector<std::optional<std::string>> sessions;
  // How often the stored session was asked to be dropped.
  int forgotten = 0;
};

Result<BoundedCommandOutput> resume(Attempts& log, std::optional<std::string> session,
                                    std::function<Result<BoundedCommandOutput>(int)> result_of) {
  // The coroutines capture by reference, so their closures must live until they finish. They do,
  // because block_on waits within the expression that holds them.
  return *test_support::shared_runtime().block_on(
      [&]() -> Task<std::optional<Result<BoundedCommandOutput>>> {
        co_return co_await run_resuming(
            std::move(session),
            [&](std::optional<std::string> s) -> Task<Result<BoundedCommandOutput>> {
              // Logged before the size is read, which is what makes the first run number 1.
              log.sessions.push_back(s);
              co_return result_of(static_cast<int>(log.sessions.size()));
            },
            [&]() -> Task<void> {
              ++log.forgotten;
              co_return;
            },
            "vontari_ro_rirado::providers::test", "resume failed; retrying");
      }());
}

BoundedCommandOutput exited(int code, std::string out = "") {
  return {std::move(out), "", ExitStatus::from_code(code)};
}

TEST(RunResuming, RetriesOnceWithoutAFailedSession) {
  Attempts log;
  // Each run prints its own number, so the output tells which run's result was returned.
  auto r = resume(log, "old", [](int n) { return exited(n == 1 ? 1 : 0, std::to_string(n)); });
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->stdout_bytes, "2");  // the second result replaces the first
  EXPECT_EQ(log.sessions, (std::vector<std::optional<std::string>>{"old", std::nullopt}));
  EXPECT_EQ(log.forgotten, 1);

  // The repeat's failure stands; there is no third run.
  Attempts both;
  r = resume(both, "old", [](int n) { return exited(5, std::to_string(n)); });
  EXPECT_EQ(r->stdout_bytes, "2");
  EXPECT_EQ(both.sessions.size(), 2u);
}

TEST(RunResuming, RunsOnceWhenThereIsNothingToRetry) {
  struct Case {
    std::string name;
    std::optional<std::string> session;
    std::function<Result<BoundedCommandOutput>(int)> result;
  };
  // A repeat needs a session, a tool that started, a failing exit, and a cause that may lie in the
  // conversation. Each row takes away one of these.
  const Case cases[] = {
      {"no session, failing exit", std::nullopt, [](int) { return exited(1); }},
      {"session, clean exit", "s", [](int) { return exited(0); }},
      {"session, tool not started", "s",
       [](int) -> Result<BoundedCommandOutput> { return Error("spawn failed", ErrorKind::Io); }},
      // The account's limit says nothing about the conversation: it is kept for the retry.
      {"session, usage limit", "s",
       [](int) {
         // The exit code is the same as for a failed resume, so only the text of the result tells
         // the two apart.
         return exited(1,
                       R"({"is_error":true,"result":"Claude AI usage limit reached|1798891200"})");
       }},
  };
  for (const auto& c : cases) {
    Attempts log;
    (void)resume(log, c.session, c.result);
    EXPECT_EQ(log.sessions.size(), 1u) << c.name;
    EXPECT_EQ(log.forgotten, 0) << c.name;
  }
}

// ---- the tools' own settings ----

class SettingsFileTest : public test_support::TempHomeTest {};

TEST_F(SettingsFileTest, ReadsTheTopLevelModelString) {
  struct Case {
    std::optional<std::string> content;
    std::optional<std::string> model;
  };
  // Only a top-level text counts. A nested model, a number, a blank text and a broken file all
  // read as no model, never as an error.
  const Case cases[] = {
      {R"({"model": "  opus  ", "other": 1})", "opus"},
      {R"({"model": "   "})", std::nullopt},
      {R"({"model": 4})", std::nullopt},
      {R"({"env": {"model": "nested"}})", std::nullopt},
      {R"(["model"])", std::nullopt},
      {"{not json", std::nullopt},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},  // missing
  };
  const auto file = home_.path() / "settings.json";
  for (const auto& c : cases) {
    // Clears the previous row's file, without which the "missing" row would read old content.
    // Removing a file that does not exist is no error, so the first row passes too.
    std::filesystem::remove(file);
    if (c.content) {
      ASSERT_TRUE(write_file_atomic(file, *c.content).ok());
    }
    EXPECT_EQ(read_json_settings_model(file), c.model) << c.content.value_or("(missing)");
  }
  // A folder where the file should be is unreadable, hence absent.
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  EXPECT_EQ(read_json_settings_model(file), std::nullopt);
}

TEST_F(SettingsFileTest, TheToolsHomeIsUserProfileFirst) {
  // Nothing has set USERPROFILE yet, so the fixture's HOME is used.
  EXPECT_EQ(tool_settings_home(), home_.path());
  {
    // The folder does not exist and need not: the path is returned as given.
    test_support::ScopedEnv profile("USERPROFILE", "/profile");
    EXPECT_EQ(tool_settings_home(), std::filesystem::path("/profile"));
  }
  test_support::ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(tool_settings_home(), std::nullopt);
}

}  // namespace
}  // namespace vrr::providers
