// Model lists and the active model: the rules on plain inputs first, then the same answers
// gathered from the fake agy tool, the fake model server and the stores under a temporary HOME.

#include "providers/model_catalog.hpp"

#include "fakes/fake_openai_server.hpp"
#include "fakes/tools/fake_tools.hpp"
#include "providers/discovery.hpp"
#include "providers/session_store.hpp"
#include "temp_home.hpp"
#include "util/files.hpp"

#include <gtest/gtest.h>

namespace vrr::providers {
namespace {

using OptText = std::optional<std::string>;
using Models = std::vector<ModelInfo>;

// Takes source, id and label in that order, so a table row can state a whole expected answer in
// one expression and compare it with ==.
ActiveModelInfo active(std::string source, OptText id, OptText label) {
  return ActiveModelInfo{std::move(source), std::move(id), std::move(label)};
}

// ---- chat text and matching ----

TEST(ActiveModelText, DisplayMarkdownByWhatIsKnown) {
  struct Case {
    OptText id;
    OptText label;
    Lang lang;
    std::string expected;
  };
  // With neither value known the default text appears, in the language asked for. A single known
  // value stands alone in backticks. An id and label that differ only in case count as one and the
  // label's spelling is shown, so GPT-5 with gpt-5 gives `gpt-5`. Otherwise the label is bold and
  // the id follows in backticks.
  const Case cases[] = {
      {std::nullopt, std::nullopt, Lang::En, "`Default (automatic)`"},
      {std::nullopt, std::nullopt, Lang::Tr, "`Varsayılan (otomatik)`"},
      {"gpt-5", std::nullopt, Lang::En, "`gpt-5`"},
      {std::nullopt, "Codex default", Lang::En, "`Codex default`"},
      {"GPT-5", "gpt-5", Lang::Tr, "`gpt-5`"},
      {"opus", "Claude Opus (Most capable)", Lang::En, "**Claude Opus (Most capable)** (`opus`)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(active("s", c.id, c.label).display_markdown(c.lang), c.expected) << c.expected;
}

// The comparison covers the whole text and does not trim it: "opus " with a trailing space fails
// against the id "opus", although "OPUS" passes.
TEST(ActiveModelText, MatchesIdOrLabelIgnoringAsciiCase) {
  const auto a = active("s", "opus", "Claude Opus 4.1");
  EXPECT_TRUE(a.matches_id("OPUS"));
  EXPECT_TRUE(a.matches_id("claude opus 4.1"));
  EXPECT_FALSE(a.matches_id("opus "));
  // A missing id or label is not the same as an empty one, so empty text matches nothing here.
  EXPECT_FALSE(active("s", std::nullopt, std::nullopt).matches_id(""));
}

// ---- catalog look-up ----

TEST(EnrichModel, FindsTheEntryByIdThenByLabel) {
  // "Shared" is the label of the first entry and, in lower case, the id of the third. That overlap
  // makes the order of the two searches visible: ids through the whole list first, labels only
  // after that.
  const Models catalog = {{"a", "Shared"}, {"b", std::nullopt}, {"shared", "B label"}};
  // The text is trimmed and compared without regard to case, and the answer carries the catalog's
  // own spelling, so "  B " becomes "b". The entry has no label, and none is made up from the id.
  EXPECT_EQ(enrich_model_with_catalog("  B ", catalog, "src"), active("src", "b", std::nullopt));
  // An id further down wins over an earlier label.
  EXPECT_EQ(enrich_model_with_catalog("SHARED", catalog, "src"),
            active("src", "shared", "B label"));
  // No id equals "b label", so the label search finds the third entry and the answer takes that
  // entry's id, not the text that was typed.
  EXPECT_EQ(enrich_model_with_catalog("b label", catalog, "src"),
            active("src", "shared", "B label"));
  // Not listed, or nothing to look in: the trimmed text as given.
  EXPECT_EQ(enrich_model_with_catalog(" my-model ", catalog, "src"),
            active("src", "my-model", std::nullopt));
  EXPECT_EQ(enrich_model_with_catalog("a", {}, "src"), active("src", "a", std::nullopt));
}

// ---- fixed lists ----

TEST(ModelLists, FixedListsAndNotesInBothLanguages) {
  // A fixed list is never marked live, and its note tells the reader why.
  const auto codex = fixed_model_list(Engine::Codex, Lang::En);
  EXPECT_EQ(codex.provider, "codex");
  EXPECT_FALSE(codex.live);
  // Comparing whole vectors pins the order as well as the entries; the look-ups by position below
  // depend on that order.
  EXPECT_EQ(codex.models, (Models{{"gpt-5.3-codex", "GPT-5.3 Codex"},
                                  {"gpt-5.2-codex", "GPT-5.2 Codex"},
                                  {"gpt-5", "GPT-5"},
                                  {"o3", "OpenAI o3"},
                                  {"o4-mini", "OpenAI o4-mini (Fast)"}}));
  EXPECT_EQ(
      codex.note,
      "Codex CLI does not expose a live model list; showing common OpenAI/Codex model names.");
  // The last entry is o4-mini, whose "(Fast)" suffix is translated while the product name stays as
  // it is.
  EXPECT_EQ(fixed_codex_models(Lang::Tr).back().label, "OpenAI o4-mini (Hızlı)");

  const auto claude = fixed_model_list(Engine::ClaudeCode, Lang::Tr);
  EXPECT_EQ(claude.models, (Models{{"sonnet", "Claude Sonnet (Güncel)"},
                                   {"opus", "Claude Opus (En güçlü)"},
                                   {"haiku", "Claude Haiku (Hızlı)"},
                                   {"claude-sonnet-4-5", "Claude Sonnet 4.5"},
                                   {"claude-opus-4-1", "Claude Opus 4.1"},
                                   {"claude-haiku-4-5", "Claude Haiku 4.5"}}));
  EXPECT_EQ(claude.note,
            "Claude Code CLI canlı model listesi sunmaz; yaygın takma adlar ve örnek modeller "
            "gösteriliyor.");
  // Index 1 is the opus entry, as in the Turkish list above, now with its English label.
  EXPECT_EQ(fixed_claude_models(Lang::En)[1].label, "Claude Opus (Most capable)");

  // Shell has no models by design, so the empty list comes with a note that explains it instead of
  // one that reports a failure.
  const auto shell = fixed_model_list(Engine::Shell, Lang::En);
  EXPECT_TRUE(shell.models.empty());
  EXPECT_EQ(shell.note,
            "The Shell engine executes terminal commands directly and does not use an AI model.");
}

TEST(ModelLists, ListedAndUnlistedNotes) {
  // A list that was obtained needs no explanation, so it is live and has no note. An absent list,
  // passed as nullopt below, means that the command could not be run and yields the failure note.
  EXPECT_EQ(antigravity_model_list(Models{{"m", "M"}}, Lang::En).note, std::nullopt);
  EXPECT_TRUE(antigravity_model_list(Models{{"m", "M"}}, Lang::En).live);
  const auto none = antigravity_model_list(std::nullopt, Lang::Tr);
  EXPECT_FALSE(none.live);
  EXPECT_EQ(none.note,
            "`agy models` komutu çalıştırılamadı. Antigravity CLI kurulu ve oturum açık olmalı.");

  // Server names become ids without labels. The address is quoted in the note exactly as
  // configured, spaces included, so the user can see a stray blank.
  const auto local = local_api_model_list({"a", "b"}, " http://h/v1/ ", Lang::Tr);
  EXPECT_TRUE(local.live);
  EXPECT_EQ(local.models, (Models{{"a", std::nullopt}, {"b", std::nullopt}}));
  EXPECT_EQ(local.note, "Kaynak: ` http://h/v1/ `");
  // An empty list of names is treated as a failed fetch: the note changes from naming the source
  // to asking whether the server is running.
  EXPECT_EQ(local_api_model_list({}, "http://h/v1", Lang::En).note,
            "Could not fetch models from Local AI API (`http://h/v1`). Is Ollama or LM Studio "
            "running?");
}

// ---- the active-model rules ----

TEST(ActiveModelRules, FirstApplyingRuleDecides) {
  // Several rows also fill in a source of lower rank, to prove that it loses. For Codex and Claude
  // the rows give this order: room model, configured model, the tool's own setting, the model last
  // seen, then the engine's default. Shell and the local server differ, as their rows show.
  const Models claude = fixed_claude_models(Lang::En);
  const Models agy = {{"gemini-3-pro", "Gemini 3 Pro"}, {"gemini-3-flash", "Gemini 3 Flash"}};
  // Fields not set here keep their defaults, so a row shows just what it changes. catalog_given is
  // not derived from the catalog: the local rows set it themselves, because an empty catalog from
  // the caller must differ from none at all.
  auto in = [](Engine engine, Models catalog) {
    ActiveModelInputs i;
    i.engine = engine;
    i.catalog = std::move(catalog);
    return i;
  };
  struct Case {
    std::string name;
    ActiveModelInputs input;
    Lang lang;
    ActiveModelInfo expected;
  };
  std::vector<Case> cases;
  {
    auto i = in(Engine::ClaudeCode, claude);
    // The room's choice beats the configured haiku, and the catalog entry replaces the typed
    // capitals with "opus" and its label.
    i.room_model = "OPUS";
    i.config_model = "haiku";
    cases.push_back({"room model in capitals", i, Lang::En,
                     active("Room override", "opus", "Claude Opus (Most capable)")});
  }
  {
    auto i = in(Engine::ClaudeCode, claude);
    // A room model that the catalog lacks is still honoured, trimmed and without a label, so users
    // can name models that the fixed lists do not know.
    i.room_model = " my-own ";
    cases.push_back(
        {"room model not listed", i, Lang::Tr, active("Bu odaya özel", "my-own", std::nullopt)});
  }
  {
    auto i = in(Engine::Codex, fixed_codex_models(Lang::En));
    // Blank text counts as not set, so the decision moves on to the configured model. That one is
    // trimmed before the look-up and beats the tool setting gpt-5.
    i.room_model = "  ";
    i.config_model = " o3 ";
    i.facts.tool_setting = "gpt-5";
    cases.push_back({"blank room model, configured model", i, Lang::En,
                     active("Global default", "o3", "OpenAI o3")});
  }
  {
    auto i = in(Engine::Shell, {});
    // Shell is settled before the room model is considered; opus must not show up in the answer.
    i.room_model = "opus";
    cases.push_back({"shell ignores models", i, Lang::En,
                     active("Shell engine", std::nullopt, "No AI model (direct terminal)")});
  }
  {
    auto i = in(Engine::Codex, fixed_codex_models(Lang::En));
    // What the tool is set to use outranks what it was last seen using, so o3 loses.
    i.facts.tool_setting = "gpt-5";
    i.facts.observed = "o3";
    cases.push_back({"tool setting", i, Lang::En, active("Codex CLI setting", "gpt-5", "GPT-5")});
  }
  {
    auto i = in(Engine::ClaudeCode, claude);
    // A blank tool setting is skipped in the same way as a blank room model, which leaves the last
    // seen model to decide. The source is Turkish but the label stays English, because labels come
    // from the catalog passed in and this one was built in English.
    i.facts.tool_setting = " ";
    i.facts.observed = "haiku";
    cases.push_back({"last seen", i, Lang::Tr,
                     active("Son oturumda algılanan", "haiku", "Claude Haiku (Fast)")});
  }
  // Codex and Claude end with a label and no id, since the tool itself picks the model. The Claude
  // row has a full catalog, yet its first entry is not taken as the default, unlike the
  // Antigravity row below.
  cases.push_back({"codex with nothing", in(Engine::Codex, {}), Lang::En,
                   active("Automatic", std::nullopt, "Codex default")});
  cases.push_back({"claude with nothing", in(Engine::ClaudeCode, claude), Lang::Tr,
                   active("Otomatik", std::nullopt, "Claude Code varsayılanı")});
  {
    auto i = in(Engine::Antigravity, agy);
    // The setting may hold a label instead of an id; the answer is turned into the id
    // gemini-3-flash.
    i.facts.tool_setting = "GEMINI 3 FLASH";
    cases.push_back({"agy setting by label", i, Lang::En,
                     active("Antigravity CLI setting", "gemini-3-flash", "Gemini 3 Flash")});
  }
  // With no setting and nothing observed, the first listed entry is taken as the default, so list
  // order matters. With no list, the next row gives neither id nor label and the source says that
  // agy is unavailable.
  cases.push_back({"agy listed", in(Engine::Antigravity, agy), Lang::En,
                   active("Antigravity default", "gemini-3-pro", "Gemini 3 Pro")});
  cases.push_back({"agy unavailable", in(Engine::Antigravity, {}), Lang::Tr,
                   active("Otomatik (agy erişilemiyor)", std::nullopt, std::nullopt)});
  {
    auto i = in(Engine::LocalApi, {{"qwen", "Qwen"}, {"mistral", std::nullopt}});
    // For the local server the first model on offer ranks above the last seen one, so qwen wins
    // over mistral.
    i.catalog_given = true;
    i.facts.observed = "mistral";
    cases.push_back({"local catalog given", i, Lang::En,
                     active("Local AI API (auto first model)", "qwen", "Qwen")});
  }
  {
    auto i = in(Engine::LocalApi, {});
    // Without a catalog from the caller, the first name from the server is used, and it has no
    // label.
    i.facts.local_server_models = std::vector<std::string>{"phi", "qwen"};
    cases.push_back({"local server list", i, Lang::Tr,
                     active("Yerel AI API (otomatik ilk model)", "phi", std::nullopt)});
  }
  {
    // The server's list is not consulted once the caller gave a catalog, even an empty one.
    auto i = in(Engine::LocalApi, {});
    // Both the server list and the observed model say phi, so the id alone could not tell them
    // apart; the expected source shows that the observed one decided.
    i.catalog_given = true;
    i.facts.local_server_models = std::vector<std::string>{"phi"};
    i.facts.observed = "phi";
    cases.push_back(
        {"local last seen", i, Lang::En, active("Detected in last session", "phi", std::nullopt)});
  }
  {
    auto i = in(Engine::LocalApi, {});
    i.catalog_given = true;
    cases.push_back({"local with nothing", i, Lang::En,
                     active("Local AI API default", "llama3.2", std::nullopt)});
  }
  {
    auto i = in(Engine::LocalApi, {});
    // A server that answered with no models ends at the same built-in default as no information at
    // all.
    i.facts.local_server_models = std::vector<std::string>{};
    cases.push_back({"local server empty", i, Lang::Tr,
                     active("Yerel AI API varsayılanı", "llama3.2", std::nullopt)});
  }
  for (const auto& c : cases) EXPECT_EQ(decide_active_model(c.input, c.lang), c.expected) << c.name;
}

// Engine names are trimmed and matched without regard to case, and aliases are accepted. An
// unknown name is not an error: it falls back to Antigravity.
TEST(ActiveModelRules, UnknownEnginesCountAsAntigravity) {
  EXPECT_EQ(catalog_engine("lmstudio"), Engine::LocalApi);
  EXPECT_EQ(catalog_engine(" Claude "), Engine::ClaudeCode);
  EXPECT_EQ(catalog_engine("something-else"), Engine::Antigravity);
}

// ---- gathered from the tools, the local server and the stores ----

class ModelCatalogTest : public test_support::TempHomeTest {
 protected:
  // The constructor body runs after the members are built, so the cache is emptied once PATH
  // already leads to the fake tools. Clearing it again at the end keeps locations found here from
  // reaching later tests.
  ModelCatalogTest() { clear_binary_cache(); }
  ~ModelCatalogTest() override { clear_binary_cache(); }

  // Blocks the test thread until the task has finished, so the checks that follow see completed
  // work and the stores are already written.
  template <class T>
  T run(Task<T> task) {
    return rt_.block_on(std::move(task));
  }
  // The room is fixed to "room-1", the same one that the tests pass to record_observed_model; with
  // another id the recorded model would not be found. A test can change config_ between two calls.
  ActiveModelInfo resolve(std::string provider, OptText room_model = std::nullopt,
                          Lang lang = Lang::En) {
    return run(
        resolve_active_model(std::move(provider), "room-1", std::move(room_model), config_, lang));
  }
  // Changing PATH is not enough, since a tool location found earlier may still be cached. Call
  // this before the first look-up of the test.
  void without_agy() {
    no_tools_path_.emplace("PATH", empty_dir_.str());
    clear_binary_cache();
  }

  AppConfig config_;
  test_support::TempDir empty_dir_;
  // The fake tools come first so that they shadow installed ones, while the rest of PATH stays
  // usable. The fallback covers an environment without PATH.
  test_support::ScopedEnv path_{
      "PATH", test::fake_tools_dir() + ":" + get_env("PATH").value_or("/usr/bin:/bin")};
  // Declared after path_ and empty_dir_, so it is destroyed before them and the two overrides of
  // PATH end in reverse order.
  std::optional<test_support::ScopedEnv> no_tools_path_;
  test_support::ScopedEnv log_{"FAKE_TOOL_LOG", (home_.path() / "tool-log").string()};
  // These overrides carry no value, so that variables from the developer's own shell cannot decide
  // a result. CODEX_MODEL, for instance, counts as the Codex CLI setting.
  test_support::ScopedEnv mode_{"FAKE_TOOL_MODE", std::nullopt};
  test_support::ScopedEnv listing_{"FAKE_AGY_MODELS", std::nullopt};
  test_support::ScopedEnv anthropic_{"ANTHROPIC_MODEL", std::nullopt};
  test_support::ScopedEnv codex_model_{"CODEX_MODEL", std::nullopt};
  test_support::ScopedEnv openai_model_{"OPENAI_MODEL", std::nullopt};
  Runtime& rt_ = test_support::shared_runtime();
};

TEST_F(ModelCatalogTest, AntigravityListsLiveAndDefaultsToTheFirstModel) {
  // "gemini" is an alias; the list reports the canonical provider name. The two models come from
  // the fake agy tool.
  const auto list = run(list_models_for_provider("gemini", config_, Lang::En));
  EXPECT_EQ(list.provider, "antigravity");
  EXPECT_TRUE(list.live);
  EXPECT_EQ(list.models, (Models{{"model-a", "Model A"}, {"model-b", "Model B"}}));
  EXPECT_EQ(list.note, std::nullopt);

  EXPECT_EQ(resolve("antigravity"), active("Antigravity default", "model-a", "Model A"));
  // "model b" matches a label, not an id, and still resolves to model-b.
  EXPECT_EQ(resolve("antigravity", "model b"), active("Room override", "model-b", "Model B"));

  // The tool's own setting comes before the list's first entry.
  ASSERT_TRUE(write_file_atomic(home_.path() / ".gemini" / "antigravity-cli" / "settings.json",
                                R"({"model": "MODEL-B"})")
                  .ok());
  // The same engine gave model-a before the file existed, so the setting has to be read afresh for
  // each request and not remembered from the first.
  EXPECT_EQ(resolve("agy"), active("Antigravity CLI setting", "model-b", "Model B"));
}

TEST_F(ModelCatalogTest, AntigravityWithoutTheTool) {
  without_agy();
  const auto list = run(list_models_for_provider("antigravity", config_, Lang::En));
  EXPECT_FALSE(list.live);
  EXPECT_TRUE(list.models.empty());
  EXPECT_EQ(list.note,
            "Could not run `agy models`. Ensure Antigravity CLI is installed and signed in.");

  // An unknown engine name is handled as Antigravity, so it reports the missing agy tool.
  const auto a = resolve("no-such-engine");
  EXPECT_EQ(a, active("Automatic (agy unavailable)", std::nullopt, std::nullopt));
  EXPECT_EQ(a.display_markdown(Lang::En), "`Default (automatic)`");

  // A model the engine reported last time still counts, unlabelled without a list.
  run(record_observed_model("antigravity", "room-1", "gemini-3-pro"));
  EXPECT_EQ(resolve("antigravity", std::nullopt, Lang::Tr),
            active("Son oturumda algılanan", "gemini-3-pro", std::nullopt));
}

// The Codex steps add sources from the weakest upwards: nothing, the last seen model, the tool
// setting, the configured model. Nothing recorded is removed in between, so each step relies on
// outranking what came before, and reordering them would change the answers.
TEST_F(ModelCatalogTest, CodexAndClaudeFallBackToTheirDefaults) {
  const auto codex = resolve("openai");
  EXPECT_EQ(codex, active("Automatic", std::nullopt, "Codex default"));
  EXPECT_EQ(codex.display_markdown(Lang::En), "`Codex default`");

  const auto opus = resolve("claude", "OPUS");
  EXPECT_EQ(opus, active("Room override", "opus", "Claude Opus (Most capable)"));
  EXPECT_EQ(opus.display_markdown(Lang::En), "**Claude Opus (Most capable)** (`opus`)");

  const auto unlisted = resolve("claude", "my-model");
  EXPECT_EQ(unlisted, active("Room override", "my-model", std::nullopt));
  EXPECT_EQ(unlisted.display_markdown(Lang::En), "`my-model`");

  // What the engine reported in this room, looked up in the fixed list.
  run(record_observed_model("codex", "room-1", "o4-mini"));
  // Here the catalog is built in the requested language, so source and label are both Turkish.
  EXPECT_EQ(resolve("codex", std::nullopt, Lang::Tr),
            active("Son oturumda algılanan", "o4-mini", "OpenAI o4-mini (Hızlı)"));
  {
    // The override is limited to this block. It must beat the o4-mini recorded above and be gone
    // before the configured model is tried.
    test_support::ScopedEnv setting("CODEX_MODEL", "gpt-5");
    EXPECT_EQ(resolve("codex"), active("Codex CLI setting", "gpt-5", "GPT-5"));
  }
  config_.model = "o3";
  EXPECT_EQ(resolve("codex"), active("Global default", "o3", "OpenAI o3"));
}

TEST_F(ModelCatalogTest, LocalApiThroughTheServer) {
  test::FakeOpenAiServer server;
  server.set_models({"qwen2.5", "llama3.2:latest"});
  // The extra slash checks that the address works when configured this way, and that the note
  // below repeats it unchanged.
  config_.local_api_url = server.base_url() + "/";

  const auto list = run(list_models_for_provider("lmstudio", config_, Lang::En));
  EXPECT_EQ(list.provider, "local-api");
  EXPECT_TRUE(list.live);
  EXPECT_EQ(list.models, (Models{{"qwen2.5", std::nullopt}, {"llama3.2:latest", std::nullopt}}));
  EXPECT_EQ(list.note, "Source: `" + server.base_url() + "/`");

  EXPECT_EQ(resolve("ollama"), active("Local AI API (auto first model)", "qwen2.5", std::nullopt));

  // An empty catalog from the caller: no request, nothing observed, the built-in default.
  const auto requests = server.model_requests().size();
  // Models{} is a catalog that is present but empty, which is not the same as passing none. The
  // request count taken before the call proves that the server was not asked, although it still
  // offers two models.
  EXPECT_EQ(run(resolve_active_model_with_list("local", "room-1", std::nullopt, config_, Lang::En,
                                               Models{})),
            active("Local AI API default", "llama3.2", std::nullopt));
  EXPECT_EQ(server.model_requests().size(), requests);

  // The server still answers, but an answer without models counts as a failed fetch: the list is
  // not live and the note asks whether the server is running.
  server.set_models({});
  const auto empty = run(list_models_for_provider("local-api", config_, Lang::Tr));
  EXPECT_FALSE(empty.live);
  EXPECT_EQ(empty.note, "Yerel AI API sunucusundan (`" + server.base_url() +
                            "/`) model listesi alınamadı. Ollama veya LM Studio çalışıyor mu?");
  run(record_observed_model("local-api", "room-1", "phi3"));
  // The server still lists nothing, so there is no first model to prefer and the recorded phi3
  // decides.
  EXPECT_EQ(resolve("local-api"), active("Detected in last session", "phi3", std::nullopt));
}

}  // namespace
}  // namespace vrr::providers
