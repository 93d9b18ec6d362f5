/*
 * Checks three steps around a Codex run: building the argument list, turning the captured output
 * into a result, and finding the configured model. The output tests start no process. They build a
 * stream of JSON lines by hand, wrap it with an exit status, and compare what read_codex_output
 * returns. The settings tests do touch the environment and the home folder, so they run in a
 * fixture that supplies a temporary home and clears the two model variables first.
 */
#include "providers/codex.hpp"
#include "temp_home.hpp"
#include "util/files.hpp"

#include <gtest/gtest.h>

namespace vrr::providers {
namespace {

using Args = std::vector<std::string>;

TEST(CodexArgs, FollowTheToolsOrder) {
  const Args head = {"exec", "--dangerously-bypass-approvals-and-sandbox", "--skip-git-repo-check"};
  // Copies the shared prefix and appends the tail, so head stays unchanged from one expectation to
  // the next.
  auto with = [&head](Args tail) {
    Args all = head;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  EXPECT_EQ(build_exec_args(std::nullopt, std::nullopt, std::nullopt), with({"--json"}));
  // Order matters here: "resume" and the thread id come before "--json", and the prompt is the
  // last argument.
  EXPECT_EQ(build_exec_args(std::string("gpt-5"), std::string("t-1"), std::string("hi")),
            with({"resume", "t-1", "--json", "--model", "gpt-5", "hi"}));
  // Without the prompt (standard input), the list ends with the model or "--json".
  EXPECT_EQ(build_exec_args(std::string("gpt-5"), std::nullopt, std::nullopt),
            with({"--json", "--model", "gpt-5"}));
}

BoundedCommandOutput codex_ran(std::string out, int code = 0, std::string err = "") {
  return {std::move(out), std::move(err), ExitStatus::from_code(code)};
}

std::string lines(std::initializer_list<std::string> ls) {
  std::string all;
  // Every line, the last included, ends in a newline. Expected texts that embed such a stream
  // therefore hold that newline as well as any separator that follows it.
  for (const auto& l : ls) all += l + "\n";
  return all;
}

TEST(CodexOutput, ReadsTheEventStream) {
  struct Case {
    std::string name;
    BoundedCommandOutput run;
    ProviderOutput expected;
    std::optional<std::string> thread;
  };
  // The thread id is trimmed to "t-1", but the answer keeps its spaces. "first" is replaced by "
  // second ". The reasoning item is no answer, and the blank message after it does not replace "
  // second ". The line that is not JSON is skipped without ending the reading.
  const std::string two_answers = lines({
      R"({"type":"thread.started","thread_id":" t-1 "})",
      R"({"type":"item.completed","item":{"type":"agent_message","text":"first"}})",
      "not json at all",
      R"({"type":"item.completed","item":{"type":"reasoning","text":"thinking"}})",
      R"({"type":"item.completed","item":{"type":"message","text":" second "}})",
      R"({"type":"item.completed","item":{"type":"agent_message","text":"   "}})",
      R"({"type":"turn.completed"})",
  });
  const std::string no_answer = lines({R"({"type":"thread.started","thread_id":"t-2"})"});
  // Each line is valid JSON with a value of the wrong type, down to a bare number in place of an
  // object. None may throw or count as an answer, so the whole text comes back through the
  // standard output fallback.
  const std::string odd_types = lines({
      R"({"type":"item.completed","item":"text"})",
      R"({"type":"item.completed","item":{"type":5,"text":"x"}})",
      R"({"type":["item.completed"],"item":{"type":"message","text":"x"}})",
      R"({"type":"item.completed","item":{"type":"message","text":7}})",
      R"({"thread_id":12,"model":{"name":"m"}})",
      "42",
  });
  // On success the content is the answer, else standard output, else standard error. On failure it
  // is "Error (exit ", the status text, "):", then standard output and standard error with a
  // newline between them. The status text itself begins with "exit status", hence the doubled
  // "exit". With both streams empty, as in the signal case, that newline still stands. The thread
  // id is read on failure too.
  const Case cases[] = {
      {"the last completed message wins",
       codex_ran(two_answers),
       {true, " second ", "OpenAI Codex", "engine-model"},
       "t-1"},
      {"a failing exit replaces the answer",
       codex_ran(two_answers, 1, "boom"),
       {false, "Error (exit exit status: 1):\n" + two_answers + "\nboom", "OpenAI Codex",
        "engine-model"},
       "t-1"},
      {"no answer: the standard output",
       codex_ran(no_answer, 0, "e"),
       {true, no_answer, "OpenAI Codex", "engine-model"},
       "t-2"},
      {"no output: the standard error",
       codex_ran("", 0, "only err"),
       {true, "only err", "OpenAI Codex", "engine-model"},
       std::nullopt},
      {"values of unexpected types are ignored",
       codex_ran(odd_types),
       {true, odd_types, "OpenAI Codex", "engine-model"},
       std::nullopt},
      {"killed by a signal",
       {"", "", ExitStatus::from_signal(15)},
       {false, "Error (exit signal: 15 (SIGTERM)):\n\n", "OpenAI Codex", "engine-model"},
       std::nullopt},
  };
  for (const auto& c : cases) {
    auto reading = read_codex_output(c.run, std::string("engine-model"));
    EXPECT_EQ(reading.output, c.expected) << c.name;
    EXPECT_EQ(reading.thread_id, c.thread) << c.name;
  }
}

TEST(CodexOutput, ReadsTheReportedUsage) {
  struct Case {
    std::string name;
    std::string out;
    std::optional<Usage> usage;
  };
  const std::string answer =
      R"({"type":"item.completed","item":{"type":"agent_message","text":"a"}})";
  // Counts from completed turns are summed: 10 and 20 give 30. If one turn lacks a count, only
  // that total is unknown, while outputs 1 and 2 still give 3. The token_count events are running
  // totals, so the last one replaces the earlier: 9 and 4, not 14 and 5. When no usable count is
  // left, the usage as a whole is absent rather than a pair of empty values.
  const Case cases[] = {
      {"turn.completed: the cached part is inside the input",
       lines(
           {R"({"type":"thread.started","thread_id":"t"})", answer,
            R"({"type":"turn.completed","usage":{"input_tokens":24763,"cached_input_tokens":24448,"output_tokens":122}})"}),
       Usage{24763, 122, std::nullopt}},
      {"turns add up",
       lines({R"({"type":"turn.completed","usage":{"input_tokens":10,"output_tokens":1}})", answer,
              R"({"type":"turn.completed","usage":{"input_tokens":20,"output_tokens":2}})"}),
       Usage{30, 3, std::nullopt}},
      {"a turn without a count makes that total unknown",
       lines({R"({"type":"turn.completed","usage":{"input_tokens":10,"output_tokens":1}})",
              R"({"type":"turn.completed","usage":{"output_tokens":2}})"}),
       Usage{std::nullopt, 3, std::nullopt}},
      {"no usage reported", lines({answer, R"({"type":"turn.completed"})"}), std::nullopt},
      {"an empty usage", lines({R"({"type":"turn.completed","usage":{}})"}), std::nullopt},
      {"older token_count events: the last running total",
       lines(
           {R"({"id":"0","msg":{"type":"token_count","info":{"total_token_usage":{"input_tokens":5,"output_tokens":1}}}})",
            R"({"id":"0","msg":{"type":"token_count","info":{"total_token_usage":{"input_tokens":9,"output_tokens":4}}}})"}),
       Usage{9, 4, std::nullopt}},
      {"older token_count events with flat counts",
       lines({R"({"id":"0","msg":{"type":"token_count","input_tokens":8,"output_tokens":3}})"}),
       Usage{8, 3, std::nullopt}},
      {"turn.completed wins over token_count",
       lines({R"({"id":"0","msg":{"type":"token_count","input_tokens":8,"output_tokens":3}})",
              R"({"type":"turn.completed","usage":{"input_tokens":10,"output_tokens":1}})"}),
       Usage{10, 1, std::nullopt}},
      {"negative and absurd counts are dropped",
       lines(
           {R"({"type":"turn.completed","usage":{"input_tokens":-1,"output_tokens":99999999999999}})"}),
       std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_codex_output(codex_ran(c.out), std::nullopt).output.usage, c.usage) << c.name;
  }
}

TEST(CodexOutput, FindsTheReportedModel) {
  struct Case {
    std::string out;
    std::optional<std::string> model;
  };
  // The model is looked for at the top level, then in "item", then in "response", and is trimmed.
  // An "item" without a model lets the search go on to "response". A blank name counts as no
  // report, so the caller's "engine-model" stands.
  const Case cases[] = {
      {lines({R"({"type":"x","model":" gpt-5.3-codex "})"}), "gpt-5.3-codex"},
      {lines(
           {R"({"type":"item.completed","item":{"type":"message","text":"a","model":"in-item"}})"}),
       "in-item"},
      {lines({R"({"response":{"model":"in-response"}})"}), "in-response"},
      // The last report wins; a present but unusable "model" hides the nested ones.
      {lines({R"({"model":"first"})", R"({"model":"second"})",
              R"({"model":null,"item":{"model":"x"}})"}),
       "second"},
      {lines({R"({"item":{"type":"m"},"response":{"model":"r"}})"}), "r"},
      {lines({R"({"model":"  "})"}), "engine-model"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read_codex_output(codex_ran(c.out), std::string("engine-model")).output.model_name,
              c.model)
        << c.out;
  }
  // With neither a report nor a fallback, the model stays unknown instead of becoming an empty
  // string.
  EXPECT_EQ(read_codex_output(codex_ran("{}"), std::nullopt).output.model_name, std::nullopt);
}

class CodexSettingsTest : public test_support::TempHomeTest {
 protected:
  // Both variables take precedence over the config file, so a value set on the developer's machine
  // would otherwise decide the results.
  test_support::ScopedEnv codex_model_{"CODEX_MODEL", std::nullopt};
  test_support::ScopedEnv openai_model_{"OPENAI_MODEL", std::nullopt};
  void write_config(const std::string& content) {
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_TRUE(write_file_atomic(home_.path() / ".codex" / "config.toml", content).ok());
  }
};

TEST_F(CodexSettingsTest, ReadsTheConfiguredModelInOrder) {
  EXPECT_EQ(CodexProvider::read_configured_model(), std::nullopt);
  // Only the top-level key counts: the result is the trimmed "gpt-5.2-codex", and "o4" under the
  // profile is ignored.
  write_config("# my settings\nmodel = \" gpt-5.2-codex \"\n\n[profiles.fast]\nmodel = \"o4\"\n");
  EXPECT_EQ(CodexProvider::read_configured_model(), "gpt-5.2-codex");
  {
    // The file from above is still in place, so this shows OPENAI_MODEL beating it and CODEX_MODEL
    // beating both. The block ends the overrides before the file-only cases below.
    test_support::ScopedEnv env("OPENAI_MODEL", " gpt-4.1 ");
    EXPECT_EQ(CodexProvider::read_configured_model(), "gpt-4.1");
    test_support::ScopedEnv codex("CODEX_MODEL", "gpt-5-codex");
    EXPECT_EQ(CodexProvider::read_configured_model(), "gpt-5-codex");
  }
  struct Case {
    std::string config;
    std::optional<std::string> model;
  };
  // A value that is blank, of another type or only in a profile gives no model, and so does a file
  // that does not parse; none of them is reported as an error.
  const Case cases[] = {
      {"model = \"   \"\n", std::nullopt},
      {"model = 5\n", std::nullopt},
      {"[profiles.x]\nmodel = \"nested only\"\n", std::nullopt},
      {"model = \"unterminated\n", std::nullopt},
      {"model = [\"a\"]\n", std::nullopt},
  };
  for (const auto& c : cases) {
    write_config(c.config);
    EXPECT_EQ(CodexProvider::read_configured_model(), c.model) << c.config;
  }
}

}  // namespace
}  // namespace vrr::providers
