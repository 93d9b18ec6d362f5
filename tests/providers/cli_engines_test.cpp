// The claude, codex and agy engines driven end to end through the fake tools in
// tests/fakes/tools: what the tool is given, how its answer comes back, and what the room's
// conversation store holds afterwards.

#include "fakes/process_state.hpp"
#include "fakes/tools/fake_tools.hpp"
#include "providers/antigravity.hpp"
#include "providers/claude.hpp"
#include "providers/codex.hpp"
#include "providers/discovery.hpp"
#include "providers/session_store.hpp"
#include "temp_home.hpp"
#include "util/runtime.hpp"
#include "util/timeout.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>

namespace vrr::providers {
namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::string>;
using OptText = std::optional<std::string>;
namespace fs = std::filesystem;

// What the shared tests need to know about one engine, so that the same test bodies run for all
// three. A further engine needs a value of this type and a place in the instantiation below.
struct EngineCase {
  std::string tool;
  // An empty model leaves the choice to the tool, and no --model is then expected.
  std::function<std::unique_ptr<AiProvider>(OptText model)> make;
  // The provider name expected in each answer, also when the tool could not be started.
  std::string output_name;
  // The name used in the advice to install a missing tool.
  std::string product;
  // The tool's arguments without the prompt.
  std::function<Args(OptText model, OptText session, OptText workspace)> args;
  // The conversation store of the engine, for one room.
  std::string store_file;
  // The prefix keeps engines apart: claude and codex write to the same file, so the bare room name
  // would let one resume the other's conversation.
  std::function<std::string(const std::string& room)> store_key;
  // What the fake tool's successful answer says it used, as the engine reads it.
  std::optional<Usage> usage;
};
// Test listings show the tool, not the value's bytes.
void PrintTo(const EngineCase& c, std::ostream* os) {
  *os << c.tool;
}

// Adds flag and value as two arguments, or nothing at all when there is no value.
void add(Args& args, const char* flag, const OptText& value) {
  if (!value) return;
  args.emplace_back(flag);
  args.push_back(*value);
}

// The workspace parameter goes unused: claude is only started in that folder and gets no argument
// for it.
const EngineCase kClaude{
    "claude", [](OptText m) { return std::make_unique<ClaudeCodeProvider>(std::move(m)); },
    "Claude Code", "Claude Code CLI",
    [](OptText model, OptText session, OptText) {
      // Spelled out here instead of calling build_claude_args, so a change there shows up as a
      // difference.
      Args a = {"--dangerously-skip-permissions", "--output-format", "json"};
      add(a, "--resume", session);
      add(a, "--model", model);
      a.emplace_back("-p");
      return a;
    },
    "provider_sessions.json", [](const std::string& room) { return "claude-code:" + room; },
    // 12 fresh, 100 written to the cache and 2,000 read from it.
    Usage{2112, 34, 0.0123}};

// Codex takes its prompt without a -p, so the prompt directly follows the last option.
const EngineCase kCodex{
    "codex", [](OptText m) { return std::make_unique<CodexProvider>(std::move(m)); },
    "OpenAI Codex", "OpenAI Codex CLI",
    [](OptText model, OptText session, OptText) {
      Args a = {"exec", "--dangerously-bypass-approvals-and-sandbox", "--skip-git-repo-check"};
      // Here resume is a subcommand, not an option: it has no dashes and must come before --json.
      add(a, "resume", session);
      a.emplace_back("--json");
      add(a, "--model", model);
      return a;
    },
    "provider_sessions.json", [](const std::string& room) { return "codex:" + room; },
    // The 1,000 cached tokens are part of the 1,200.
    Usage{1200, 56, std::nullopt}};

// The one engine that passes the workspace as an argument and keeps its own store file. No usage
// is expected even from a successful answer.
const EngineCase kAgy{"agy",
                      [](OptText m) { return std::make_unique<AntigravityProvider>(std::move(m)); },
                      "Antigravity CLI",
                      "Antigravity CLI",
                      [](OptText model, OptText session, OptText workspace) {
                        Args a = {"--dangerously-skip-permissions", "--output-format", "json"};
                        add(a, "--add-dir", workspace);
                        add(a, "--conversation", session);
                        add(a, "--model", model);
                        a.emplace_back("-p");
                        return a;
                      },
                      "antigravity_sessions.json",
                      [](const std::string& room) { return "cli:" + room; },
                      std::nullopt};

// Runs a task whose value has no empty state.
template <class T>
T block_on(Runtime& rt, Task<T> task) {
  // Runtime::block_on is given a task of an optional here, so the value is wrapped on the way in
  // and unwrapped on the way out. The lambda takes the task as a parameter instead of capturing
  // it, so the coroutine's frame owns it after the lambda is gone.
  return *rt.block_on([](Task<T> t) -> Task<std::optional<T>> {
    co_return co_await std::move(t);
  }(std::move(task)));
}

using test::process_alive;

// Puts the fake tools first on PATH and gives each test its own home, log and workspace. Member
// order matters: the paths are built from home_, the folder from workspace_, and the log variable
// from log_. Destruction runs the other way round and restores the environment.
class FakeToolTest : public test_support::TempHomeTest {
 protected:
  // A tool's location is remembered between lookups, so one found under another test's PATH must
  // be forgotten. The members are set up before this body runs, so PATH already points to the
  // fakes.
  FakeToolTest() { clear_binary_cache(); }
  // Forgets the fakes' locations too, so that later tests in the process do not find them.
  ~FakeToolTest() override { clear_binary_cache(); }

  Result<ProviderOutput> execute(AiProvider& engine, const ExecutionContext& ctx) {
    return block_on(rt_, engine.execute(ctx));
  }

  // A room with a workspace folder and the service credentials.
  ExecutionContext room_context(std::string room, std::string prompt = "hello") {
    // Fills in each credential with a distinct value, so a mix-up between key, secret and token
    // shows in the variables the tool receives.
    ExecutionContext ctx;
    ctx.room_id = std::move(room);
    ctx.room_title = "Room";
    ctx.prompt = std::move(prompt);
    ctx.api_base_url = "https://vontari.example/api";
    // Becomes the tool's working directory, and for agy also the --add-dir argument.
    ctx.workspace_dir = workspace_.string();
    ctx.api_key = "key-1";
    ctx.api_secret = "secret-1";
    ctx.token = "token-1";
    return ctx;
  }

  // Reads the log anew on each call, so a list fetched earlier does not grow; fetch it again after
  // a further run.
  std::vector<test::FakeToolRun> runs(const std::string& tool) const {
    return test::fake_tool_runs(log_, tool);
  }

  // Loads from disk, so tests see what was really saved.
  JsonMapFile::Map store(const std::string& file) const {
    return JsonMapFile(home_.path() / ".vontari" / file).load();
  }
  // Replaces the whole file. To keep other entries, load the map first, as store_session does.
  void write_store(const std::string& file, const JsonMapFile::Map& map) const {
    JsonMapFile(home_.path() / ".vontari" / file).write(map);
  }

  fs::path log_ = home_.path() / "tool-log";
  fs::path workspace_ = home_.path() / "workspace";
  // Exists for its initializer, which creates the folder. It must stay below workspace_, since
  // members are initialized in the order they are declared.
  bool made_workspace_ = fs::create_directories(workspace_);
  // The fakes win over installed tools of the same name, while the rest of PATH stays so that
  // ordinary commands are still found.
  test_support::ScopedEnv path_{
      "PATH", test::fake_tools_dir() + ":" + get_env("PATH").value_or("/usr/bin:/bin")};
  test_support::ScopedEnv log_env_{"FAKE_TOOL_LOG", log_.string()};
  // From here on, each switch of the fakes is cleared, so values in the developer's shell have no
  // effect. A test sets what it needs in a narrower scope, which ends before these are restored.
  test_support::ScopedEnv mode_{"FAKE_TOOL_MODE", std::nullopt};
  test_support::ScopedEnv known_{"FAKE_TOOL_KNOWN", std::nullopt};
  test_support::ScopedEnv session_{"FAKE_TOOL_SESSION", std::nullopt};
  test_support::ScopedEnv model_{"FAKE_TOOL_MODEL", std::nullopt};
  test_support::ScopedEnv listing_{"FAKE_AGY_MODELS", std::nullopt};
  test_support::ScopedEnv exit_{"FAKE_TOOL_EXIT", std::nullopt};
  test_support::ScopedEnv sleep_{"FAKE_TOOL_SLEEP", std::nullopt};
  test_support::ScopedEnv usage_{"FAKE_TOOL_USAGE", std::nullopt};
  Runtime& rt_ = test_support::shared_runtime();
};

class CliEngineTest : public FakeToolTest, public ::testing::WithParamInterface<EngineCase> {
 protected:
  const EngineCase& engine_case() const { return GetParam(); }
  // Builds a new engine on each call. When a later call continues a conversation, the id must
  // therefore come from the store file.
  std::unique_ptr<AiProvider> engine(OptText model = std::nullopt) const {
    return engine_case().make(std::move(model));
  }
  // The workspace argument only agy is given.
  OptText granted_workspace() const {
    return engine_case().tool == "agy" ? OptText(workspace_.string()) : std::nullopt;
  }
  // Empty when the room has no entry, which is how tests see that a conversation was dropped.
  OptText stored_session(const std::string& room) const {
    auto map = store(engine_case().store_file);
    auto it = map.find(engine_case().store_key(room));
    return it == map.end() ? std::nullopt : OptText(it->second);
  }
  // Loads, changes and writes back, so entries of other rooms and of the engine sharing the file
  // survive.
  void store_session(const std::string& room, const std::string& id) const {
    auto map = store(engine_case().store_file);
    map[engine_case().store_key(room)] = id;
    write_store(engine_case().store_file, map);
  }
  ProviderOutput answer(bool success, std::string content, OptText model) const {
    ProviderOutput out{success, std::move(content), engine_case().output_name, std::move(model)};
    // The one failed answer compared as a whole comes from a tool that died without a result, so
    // it has no usage. Failures that do report usage are checked field by field.
    if (success) out.usage = engine_case().usage;
    return out;
  }
};

// Two messages in one room. The first starts a conversation and saves the id the tool reports; the
// second, from a new engine object, must resume that id.
TEST_P(CliEngineTest, AnswersThroughTheToolAndContinuesTheConversation) {
  const auto& c = engine_case();
  auto tool = engine(std::string("m-1"));
  EXPECT_TRUE(rt_.block_on(tool->is_available()));

  auto r = execute(*tool, room_context("R"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, answer(true, c.tool + " answered: hello", "m-1"));

  auto seen = runs(c.tool);
  ASSERT_EQ(seen.size(), 1u);
  Args expected = c.args("m-1", std::nullopt, granted_workspace());
  expected.emplace_back("hello");
  EXPECT_EQ(seen[0].args, expected);
  EXPECT_FALSE(seen[0].stdin_is_pipe);
  // The tool reports its folder with links resolved, so the expected path has to be resolved as
  // well.
  EXPECT_EQ(seen[0].cwd, fs::canonical(workspace_).string());
  // The single secret is passed under two names, VONTARI_SECRET_KEY and VONTARI_API_SECRET, and
  // both are checked.
  const std::map<std::string, std::string> service_vars = {
      {"VONTARI_API_KEY", "key-1"},
      {"VONTARI_SECRET_KEY", "secret-1"},
      {"VONTARI_API_SECRET", "secret-1"},
      {"VONTARI_TOKEN", "token-1"},
      {"VONTARI_API_BASE_URL", "https://vontari.example/api"},
      {"VONTARI_CREDENTIALS_FILE", home_.str() + "/.vontari/credentials.json"},
  };
  for (const auto& [name, value] : service_vars) {
    // Looking up a missing variable adds an empty entry, so it fails the comparison with its name
    // shown instead of stopping the test.
    EXPECT_EQ(seen[0].vontari_env[name], value) << name;
  }
  EXPECT_EQ(stored_session("R"), c.tool + "-new");

  // The next message in the room resumes what the tool reported.
  test_support::ScopedEnv known("FAKE_TOOL_KNOWN", c.tool + "-new");
  // No model is given this time, so the name in the answer is the one the tool reports for itself.
  r = execute(*engine(), room_context("R", "again"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, answer(true, c.tool + " answered: again", c.tool + "-default-model"));
  seen = runs(c.tool);
  ASSERT_EQ(seen.size(), 2u);
  expected = c.args(std::nullopt, c.tool + "-new", granted_workspace());
  expected.emplace_back("again");
  EXPECT_EQ(seen[1].args, expected);
  EXPECT_EQ(stored_session("R"), c.tool + "-new");
}

TEST_P(CliEngineTest, DropsAStaleConversationAndRunsOnceMoreWithoutIt) {
  const auto& c = engine_case();
  // The fixture leaves FAKE_TOOL_KNOWN unset, so the fake knows no conversation and the run that
  // resumes "stale-id" fails.
  store_session("R", "stale-id");
  store_session("other", "keep-me");
  auto r = execute(*engine(), room_context("R"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, answer(true, c.tool + " answered: hello", c.tool + "-default-model"));

  auto seen = runs(c.tool);
  ASSERT_EQ(seen.size(), 2u);
  // The prompt is checked and then taken off, leaving just the arguments that c.args describes.
  EXPECT_EQ(seen[0].args.back(), "hello");
  seen[0].args.pop_back();
  EXPECT_EQ(seen[0].args, c.args(std::nullopt, "stale-id", granted_workspace()));
  seen[1].args.pop_back();
  EXPECT_EQ(seen[1].args, c.args(std::nullopt, std::nullopt, granted_workspace()));
  // The repeat started a new conversation, whose id takes the place of the dropped one.
  EXPECT_EQ(stored_session("R"), c.tool + "-new");
  // Dropping one room's conversation must not touch the others in the same file.
  EXPECT_EQ(stored_session("other"), "keep-me");
}

// The id is valid here, but the tool fails whatever it is given. The first failure drops the
// stored id, and the repeat reports no new one, so the room ends up without a conversation.
TEST_P(CliEngineTest, AResumedRunThatFailsTwiceLeavesNoConversation) {
  const auto& c = engine_case();
  store_session("R", "known-id");
  test_support::ScopedEnv known("FAKE_TOOL_KNOWN", "known-id");
  test_support::ScopedEnv mode("FAKE_TOOL_MODE", "error_exit");
  auto r = execute(*engine(), room_context("R"));
  ASSERT_TRUE(r.ok());
  // The blank line in the middle comes from two newlines: the one that ends the tool's output and
  // the one placed between the two streams.
  EXPECT_EQ(
      *r, answer(false, "Error (exit exit status: 2):\npartial output\n\nfatal: the tool failed\n",
                 std::nullopt));
  EXPECT_EQ(runs(c.tool).size(), 2u);
  EXPECT_EQ(stored_session("R"), std::nullopt);
}

TEST_P(CliEngineTest, StoresTheReportedIdWhateverTheOutcome) {
  const auto& c = engine_case();
  // The tool reports an error in its output and exits with a failure.
  test_support::ScopedEnv mode("FAKE_TOOL_MODE", "is_error");
  // No session is stored beforehand, so this failing exit is not repeated and the id comes from a
  // single run.
  test_support::ScopedEnv exit_code("FAKE_TOOL_EXIT", "1");
  test_support::ScopedEnv session("FAKE_TOOL_SESSION", "reported-id");
  auto r = execute(*engine(), room_context("R"));
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->success);
  // Codex gives the exit status followed by the raw output, while claude and agy take the message
  // out of the result.
  if (c.tool == "codex") {
    EXPECT_TRUE(r->content.starts_with("Error (exit exit status: 1):\n{")) << r->content;
  } else {
    EXPECT_EQ(r->content, "the model refused");
  }
  // A failed answer still belongs to a conversation, so its id is kept for the next message.
  EXPECT_EQ(stored_session("R"), "reported-id");
}

TEST_P(CliEngineTest, UsageIsOnlyWhatTheToolReported) {
  const auto& c = engine_case();
  {
    // A successful answer without figures must leave usage empty rather than fill it with zeros.
    test_support::ScopedEnv off("FAKE_TOOL_USAGE", "off");
    auto r = execute(*engine(), room_context("R"));
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r->success);
    EXPECT_EQ(r->usage, std::nullopt);
  }
  // A failed answer still cost what the tool says it did.
  test_support::ScopedEnv mode("FAKE_TOOL_MODE", "is_error");
  test_support::ScopedEnv exit_code("FAKE_TOOL_EXIT", "1");
  // A different room, because "R" now has a stored conversation; resuming it with a failing tool
  // would add a second run.
  auto r = execute(*engine(), room_context("other"));
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->success);
  // Only claude's usage is expected from a failed answer. Codex and agy give none here.
  EXPECT_EQ(r->usage, c.tool == "claude" ? c.usage : std::nullopt);
}

TEST_P(CliEngineTest, RoutesThePromptByItsByteSize) {
  const auto& c = engine_case();
  // One byte apart on either side of the limit, and in different letters, so the two prompts
  // cannot be confused in the log.
  const std::string at_limit(4000, 'a');
  const std::string over_limit(4001, 'b');
  // The "test" room stores no conversation, so the second run does not resume the first and both
  // share the same base arguments.
  auto r = execute(*engine(), room_context("test", at_limit));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->content, c.tool + " answered: " + at_limit);
  r = execute(*engine(), room_context("test", over_limit));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->content, c.tool + " answered: " + over_limit);

  auto seen = runs(c.tool);
  ASSERT_EQ(seen.size(), 2u);
  const Args base = c.args(std::nullopt, std::nullopt, granted_workspace());
  Args with_prompt = base;
  with_prompt.push_back(at_limit);
  EXPECT_EQ(seen[0].args, with_prompt);
  EXPECT_FALSE(seen[0].stdin_is_pipe);
  // A prompt sent as an argument must not arrive a second time on standard input.
  EXPECT_EQ(seen[0].stdin_text, "");
  EXPECT_EQ(seen[1].args, base);
  EXPECT_TRUE(seen[1].stdin_is_pipe);
  EXPECT_EQ(seen[1].stdin_text, over_limit);
}

TEST_P(CliEngineTest, TestAndLocalRoomsNeverResumeOrStore) {
  const auto& c = engine_case();
  // The failing mode makes a wrong resume visible in two ways: the id would appear among the
  // arguments, and the failure would drop the entry and cause a second run.
  for (std::string room : {"local", "test"}) {
    // Entries written by hand are ignored, and none are added.
    write_store(c.store_file, {{c.store_key(room), "hand-written"}});
    test_support::ScopedEnv mode("FAKE_TOOL_MODE", "error_exit");
    auto r = execute(*engine(), room_context(room));
    ASSERT_TRUE(r.ok());
    EXPECT_FALSE(r->success);
    // The whole map is compared, so neither a removed entry nor an added one goes unnoticed.
    EXPECT_EQ(store(c.store_file), (JsonMapFile::Map{{c.store_key(room), "hand-written"}}));
  }
  auto seen = runs(c.tool);
  ASSERT_EQ(seen.size(), 2u);  // one run each: nothing was resumed, so nothing was retried
  for (auto& run : seen) {
    run.args.pop_back();
    EXPECT_EQ(run.args, c.args(std::nullopt, std::nullopt, granted_workspace()));
  }
}

TEST_P(CliEngineTest, ReportsWhatTheToolPrinted) {
  const auto& c = engine_case();
  struct Case {
    std::string mode;
    bool success;
    std::function<void(const std::string&)> check;
  };
  // Each row sets the fake's mode and gives the check for the text that must come back. Progress
  // lines ahead of the result are dropped, while output without any JSON is returned as it is,
  // with its newline.
  const Case cases[] = {
      {"progress", true,
       [&](const std::string& content) { EXPECT_EQ(content, c.tool + " answered: hello"); }},
      {"no_json", true,
       [](const std::string& content) { EXPECT_EQ(content, "plain answer without json\n"); }},
      {"signal", false,
       [](const std::string& content) {
         EXPECT_EQ(content, "Error (exit signal: 9 (SIGKILL)):\n\n");
       }},
      // The cut output no longer holds the result: the text itself is the answer.
      {"large", true,
       [](const std::string& content) {
         // The marker comes on top of the cap: exactly kOutputCap bytes are kept and the marker's
         // length is added.
         EXPECT_EQ(content.size(), kOutputCap + kTruncationMarker.size());
         EXPECT_TRUE(content.ends_with(kTruncationMarker));
       }},
  };
  for (const auto& tc : cases) {
    test_support::ScopedEnv mode("FAKE_TOOL_MODE", tc.mode);
    // In the "test" room no row leaves a conversation behind that the next row would resume.
    auto r = execute(*engine(), room_context("test"));
    ASSERT_TRUE(r.ok()) << tc.mode;
    EXPECT_EQ(r->success, tc.success) << tc.mode;
    EXPECT_EQ(r->provider_name, c.output_name) << tc.mode;
    tc.check(r->content);
  }
}

TEST_P(CliEngineTest, AMissingToolIsAFailedAnswer) {
  const auto& c = engine_case();
  test_support::TempDir empty;
  // The only folder on PATH is empty, so neither a fake nor an installed tool can be found.
  test_support::ScopedEnv path("PATH", empty.str());
  auto tool = engine(std::string("m-2"));
  EXPECT_FALSE(rt_.block_on(tool->is_available()));
  auto r = execute(*tool, room_context("R"));
  // A tool that cannot be started is an answer with success false, not an error result, so the
  // room gets a text to show.
  ASSERT_TRUE(r.ok());
  EXPECT_FALSE(r->success);
  // The system's own reason stands between the two checked parts and is left open, as its wording
  // may vary.
  EXPECT_TRUE(r->content.starts_with("Failed to spawn '" + c.tool + "' CLI: ")) << r->content;
  EXPECT_TRUE(r->content.ends_with(". Ensure " + c.product + " is installed.")) << r->content;
  EXPECT_EQ(r->provider_name, c.output_name);
  EXPECT_EQ(r->model_name, "m-2");
}

TEST_P(CliEngineTest, AnAbandonedRunKillsTheTool) {
  const auto& c = engine_case();
  test_support::ScopedEnv mode("FAKE_TOOL_MODE", "sleep");
  auto tool = engine();
  const auto ctx = room_context("R");
  // When the time is up, with_timeout gives up on the engine's task and yields an empty value. The
  // limit also leaves the tool time to start and log its pid, which the checks below need.
  auto finished = rt_.block_on([](AiProvider& p, ExecutionContext ctx) -> Task<bool> {
    auto r = co_await with_timeout(p.execute(ctx), 1500ms);
    co_return r.has_value();
  }(*tool, ctx));
  EXPECT_FALSE(finished);
  auto run = test::wait_for_fake_tool_run(log_, c.tool, 5s);
  // Without a logged run there is no pid to watch, so the test ends here instead of passing with
  // nothing checked.
  ASSERT_TRUE(run);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // The process may take a moment to disappear after it is killed, so it is polled for up to five
  // seconds; the check after the loop decides.
  while (process_alive(run->pid) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_FALSE(process_alive(run->pid));
}

// Runs each CliEngineTest once per engine and puts the tool's name at the end of the test's name.
INSTANTIATE_TEST_SUITE_P(Tools, CliEngineTest, ::testing::Values(kClaude, kCodex, kAgy),
                         [](const auto& info) { return info.param.tool; });

// ---- what only agy does ----

using AgyToolTest = FakeToolTest;

TEST_F(AgyToolTest, GrantsOnlyAnExistingWorkspace) {
  AntigravityProvider agy(std::nullopt);
  auto ctx = room_context("R");
  // The folder does not exist. The run still goes ahead, only without --add-dir, since agy is
  // granted nothing that is not there.
  ctx.workspace_dir = (home_.path() / "missing").string();
  ASSERT_TRUE(execute(agy, ctx).ok());
  auto seen = runs("agy");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].args,
            (Args{"--dangerously-skip-permissions", "--output-format", "json", "-p", "hello"}));
}

TEST_F(AgyToolTest, ListsTheToolsModels) {
  // Needs no engine object: the listing belongs to the tool, not to a room or a chosen model.
  auto models = block_on(rt_, AntigravityProvider::list_models());
  ASSERT_TRUE(models.ok()) << models.error().full_text();
  EXPECT_EQ(*models, (std::vector<ModelInfo>{{"model-a", "Model A"}, {"model-b", "Model B"}}));
  auto seen = runs("agy");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].args, Args{"models"});
  // Neither the service variables nor the workspace are applied to the listing.
  EXPECT_EQ(seen[0].vontari_env.count("VONTARI_API_BASE_URL"), 0u);
  // The tool runs in the test's own directory, as no room is involved.
  EXPECT_EQ(seen[0].cwd, fs::current_path().string());
}

TEST_F(AgyToolTest, AListingThatFailsIsAnError) {
  {
    // A listing that holds only a progress line names no models. That is reported as an error, not
    // as an empty list.
    test_support::ScopedEnv listing("FAKE_AGY_MODELS", "Fetching models...\n");
    EXPECT_FALSE(block_on(rt_, AntigravityProvider::list_models()).ok());
  }
  {
    test_support::ScopedEnv mode("FAKE_TOOL_MODE", "error_exit");
    EXPECT_FALSE(block_on(rt_, AntigravityProvider::list_models()).ok());
  }
  {
    test_support::ScopedEnv mode("FAKE_TOOL_MODE", "sleep");
    // Passes a limit of one second, so the sleeping tool is given up quickly.
    auto r = block_on(rt_, AntigravityProvider::list_models(1s));
    ASSERT_FALSE(r.ok());
    // The kind is read from the root of the error, so a caller can tell a timeout from other
    // failures even when context was added around it.
    EXPECT_EQ(r.error().root_kind(), ErrorKind::TimedOut);
    EXPECT_NE(r.error().full_text().find("Subprocess timed out after 1s"), std::string::npos);
  }
  test_support::TempDir empty;
  test_support::ScopedEnv path("PATH", empty.str());
  // The blocks above have already found agy, and its location is remembered. Without this call the
  // listing could still start the fake despite the empty PATH.
  clear_binary_cache();
  EXPECT_FALSE(block_on(rt_, AntigravityProvider::list_models()).ok());
}

}  // namespace
}  // namespace vrr::providers
