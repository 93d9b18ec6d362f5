// The chat commands on a real bridge whose client talks to the fake service: what is posted
// (text and reply target) and what is saved in the room overrides.
#include "bridge/bridge.hpp"
#include "bridge/bridge_state.hpp"
#include "bridge/chat_command.hpp"
#include "bridge/command_texts.hpp"
#include "bridge/round_trip_texts.hpp"
#include "fakes/fake_openai_server.hpp"
#include "fakes/fake_vontari_service.hpp"
#include "providers/session_store.hpp"
#include "util/env.hpp"
#include "util/runtime.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace vrr::bridge {
namespace {

namespace fs = std::filesystem;
using Outcome = CommandOutcome;

// Sets or removes one environment variable for the lifetime of the object, then puts back what was
// there. An empty optional means "not set", both for the new value and for the remembered one.
class SavedEnv {
 public:
  // The name is moved into name_ first, so the old value must be looked up through name_ and not
  // through the parameter. This relies on name_ being declared before old_.
  SavedEnv(std::string name, std::optional<std::string> value)
      : name_(std::move(name)), old_(get_env(name_)) {
    value ? set_env(name_, *value) : unset_env(name_);
  }
  // A variable that did not exist before is removed again, not left behind as an empty string.
  ~SavedEnv() { old_ ? set_env(name_, *old_) : unset_env(name_); }
  // A copy would restore the variable a second time, possibly after someone else had changed it.
  SavedEnv(const SavedEnv&) = delete;
  SavedEnv& operator=(const SavedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

fs::path make_temp_dir(const char* prefix) {
  // mkdtemp overwrites the six X characters in place, so the template must be a writable string
  // and not a literal.
  std::string tmpl = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  return fs::path(::mkdtemp(tmpl.data()));
}

// Gives each test its own home folder, fake service and bridge. A test usually edits config_ or
// the saved room settings, sends a line through answer(), and compares the reply with the text
// builder's result and then with what was stored.
class ChatCommandsTest : public ::testing::Test {
 protected:
  static constexpr const char* kRoom = "room-1";

  // The two folders must exist before the environment guards are built from them, and the guards
  // come before the bridge so that it starts with the temporary home and search path. The order of
  // the member declarations decides this.
  ChatCommandsTest()
      : home_(make_temp_dir("vrr-cmd-home-")),
        tools_(make_temp_dir("vrr-cmd-path-")),
        home_env_("HOME", home_.string()),
        profile_env_("USERPROFILE", std::nullopt),
        // No AI tool can be found: the CLI engines report "not installed".
        path_env_("PATH", tools_.string()) {
    assistant_ = fake_.add_assistant("a", "Helper Bot");
    config_.api_url = fake_.base_url() + "/";
    config_.api_key = assistant_.api_key;
    config_.api_secret = assistant_.api_secret;
    config_.language = "en";
    config_.provider = "codex";
    // Nothing listens on port 1.
    config_.local_api_url = "http://127.0.0.1:1/v1";
    // Comes last because it reads config_, which has to be complete by then.
    make_bridge();
  }
  ~ChatCommandsTest() override {
    // The runtime is stopped before the folders go, so that its work does not run on while they
    // are being deleted. The members are destroyed only after this body.
    runtime_.shutdown();
    // With an error code, remove_all reports a failure without throwing, which matters in a
    // destructor.
    std::error_code ec;
    fs::remove_all(home_, ec);
    fs::remove_all(tools_, ec);
  }

  void make_bridge() {
    auto shared = std::make_shared<AsyncShared<AppConfig>>(config_);
    vontari::VontariClient client(config_);
    client.set_token(fake_.issue_token("a"));
    bridge_.emplace(BridgeDeps{.config = shared, .client = client});
  }

  // The working values intake would hand over for `text` typed in the room.
  EventContext event(const std::string& text) {
    // config_ and author_ are taken afresh for each message, so a test can change them between two
    // commands without building a new bridge.
    EventContext ev;
    ev.config = config_;
    ev.room_id = kRoom;
    ev.kind = 2;
    // The counter makes each id unique (msg-1, msg-2, ...), which lets answer() check that a reply
    // points at exactly this message.
    ev.comment_id = "msg-" + std::to_string(++messages_);
    ev.identity = {std::string("a"), std::string("Helper Bot"), std::string("helper")};
    ev.author_id = author_;
    ev.text_author_id = author_;
    // Two forms are kept: "@helper /model GPT-5" stays as typed in message_text and becomes
    // "/model gpt-5" in command_text. Arguments such as model names and paths need the first form
    // to keep their case.
    ev.message_text = std::string(trim_unicode(text));
    ev.command_text = lower_unicode(trim_unicode(strip_leading_mention_for_slash(text)));
    // Loaded again for every message, so a setting saved by one command already applies to the
    // next.
    ev.room_override = AppConfig::load_room_override(kRoom);
    // The room's language wins over the configured one. An override that holds only, say, a model
    // leaves this empty and the configuration decides.
    std::optional<std::string> lang = ev.room_override ? ev.room_override->language : std::nullopt;
    ev.lang = lang_from_opt(lang ? lang : ev.config.language);
    return ev;
  }

  // The event is passed by reference because a one-shot model command rewrites it, and the test
  // reads the result afterwards.
  Outcome run(EventContext& ev) { return runtime_.block_on(bridge_->state().handle_commands(ev)); }

  // Runs `text` as a command and returns the one reply it posted (empty when none).
  std::string answer(const std::string& text) {
    // Replies pile up in the room over a test, so the count before the command is what shows that
    // exactly one was added.
    auto before = fake_.comments_in(kRoom).size();
    EventContext ev = event(text);
    EXPECT_EQ(run(ev), Outcome::answered) << text;
    auto comments = fake_.comments_in(kRoom);
    // Must be checked before back() is used, since the list can be empty when nothing was posted.
    if (comments.size() != before + 1) {
      ADD_FAILURE() << text << ": " << comments.size() - before << " replies";
      return {};
    }
    EXPECT_EQ(comments.back().reply_to, ev.comment_id) << text;
    return comments.back().detail;
  }

  // Empty stands for a message whose author is unknown, which the shell permission test needs.
  std::optional<std::string> author_ = std::string("u1");

  // Turns "no override" into an empty one for easy field checks. Tests that care whether the
  // override is gone altogether call load_room_override themselves.
  RoomOverride stored() { return AppConfig::load_room_override(kRoom).value_or(RoomOverride{}); }

  // Declaration order matters from here on. Members are destroyed in reverse, so the bridge goes
  // before the runtime and the fake service it uses, and the environment is restored last.
  fs::path home_;
  fs::path tools_;
  SavedEnv home_env_;
  SavedEnv profile_env_;
  SavedEnv path_env_;
  test::FakeVontariService fake_;
  test::FakeAccount assistant_;
  AppConfig config_;
  Runtime runtime_{2};
  // Optional because it can only be built in the constructor body, once config_ has been filled.
  std::optional<SignalRBridge> bridge_;
  int messages_ = 0;
};

// "@helper durdur" is ordinary chat: the mention is removed only before a slash, so the whole text
// is not the bare word "durdur". "/stop now" fails because of its extra word.
TEST_F(ChatCommandsTest, OrdinaryMessagesAreNotCommands) {
  for (const char* text :
       {"hello", "/stop now", "@helper durdur", "@helper hello /model", "/unknown"}) {
    EventContext ev = event(text);
    EXPECT_EQ(run(ev), Outcome::not_a_command) << text;
  }
  EXPECT_TRUE(fake_.comments_in(kRoom).empty());
}

TEST_F(ChatCommandsTest, StopCancelsOnlyThisRoomsRunningTask) {
  // Both handles stay in scope for the whole test, so the signals can still be read after the room
  // has left the registry.
  RoomRuns::Run mine_run = bridge_->state().room_runs.start(kRoom);
  RoomRuns::Run other_run = bridge_->state().room_runs.start("room-2");
  const auto& mine = mine_run.cancel_signal();
  const auto& other = other_run.cancel_signal();

  EXPECT_EQ(answer("/stop"), texts::stop(Lang::En, true));
  EXPECT_TRUE(mine->is_cancelled());
  EXPECT_FALSE(other->is_cancelled());
  auto left = bridge_->state().room_runs.rooms();
  // The command itself takes the room out of the registry; it does not wait for the run's handle,
  // which is still alive here.
  EXPECT_EQ(left.count(kRoom), 0u);
  EXPECT_EQ(left.count("room-2"), 1u);

  // Nothing runs any more; "durdur" needs no slash.
  EXPECT_EQ(answer("durdur"), texts::stop(Lang::En, false));
}

TEST_F(ChatCommandsTest, ClearForgetsTheRoomsConversationAndToolSessions) {
  // The lambda is a temporary that lives until the end of this statement. block_on finishes the
  // coroutine within it, so the captured references stay valid; starting the task and waiting
  // later would leave them dangling.
  runtime_.block_on([&]() -> Task<void> {
    auto history = co_await bridge_->state().history->lock();
    history->push_turns(kRoom, "Ann", "hi", "hello");
    history->push_turns("room-2", "Bob", "hi", "hello");
  }());
  // Sessions are stored per engine and room. This one belongs to claude-code while the configured
  // engine is codex, so clearing must reach beyond the active engine.
  providers::sync::save_provider_session("claude-code", kRoom, "session-1");
  providers::sync::save_provider_session("claude-code", "room-2", "session-2");

  config_.language = "tr";
  EXPECT_EQ(answer("/Yeni"), texts::cleared(Lang::Tr));

  auto history = runtime_.block_on(bridge_->state().history->get());
  EXPECT_EQ(history.get(kRoom), nullptr);
  EXPECT_NE(history.get("room-2"), nullptr);
  EXPECT_FALSE(providers::sync::load_provider_session("claude-code", kRoom));
  EXPECT_EQ(providers::sync::load_provider_session("claude-code", "room-2"), "session-2");
}

TEST_F(ChatCommandsTest, SessionGivesTheCommandThatContinuesTheRoomsToolSession) {
  config_.model = "gpt-5";
  config_.workspace_dir = "/srv/work";
  // Nothing is saved yet, so the closing line says so. The second call differs only in the saved
  // session and then ends with the resume command.
  EXPECT_TRUE(answer("/session").ends_with("_No session yet: the next message starts one._"));

  providers::sync::save_provider_session("codex", kRoom, "thread-9");
  std::string text = answer("/oturum");
  EXPECT_NE(text.find("`/srv/work`"), std::string::npos) << text;
  // The reply shows the model's display form, `GPT-5`, although the configuration says "gpt-5".
  EXPECT_NE(text.find("- Model: `GPT-5`"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("```\ncodex resume thread-9\n```")) << text;
}

TEST_F(ChatCommandsTest, HelpNamesTheAssistantByNickname) {
  // The account has a display name, "Helper Bot", and a nickname, "helper"; the help must use the
  // latter.
  std::string help = answer("@helper /help");
  EXPECT_EQ(help, texts::help(Lang::En, std::string("helper")));
  EXPECT_NE(help.find("`@helper <request>`"), std::string::npos);
}

TEST_F(ChatCommandsTest, SummaryPostsTheServicesTextOrWhyItFailed) {
  EXPECT_EQ(answer("/summary"),
            "📋 **Daily Summary:** There are currently no open tasks assigned to me.");

  // Makes the task query answer with status 500, so the command has to report a failure and still
  // count as answered.
  fake_.script("/api/ToDoJob/MultipleGet", test::HttpReply::text(500, "down"));
  config_.language = "tr";
  std::string failed = answer("/özet");
  // rfind with position 0 can only match at the very start, so a result of 0 means "starts with".
  // The same idiom is used further down.
  EXPECT_EQ(failed.rfind("⚠️ Özet alınırken hata oluştu: ", 0), 0u) << failed;
  EXPECT_NE(failed.find("500"), std::string::npos) << failed;
}

TEST_F(ChatCommandsTest, LanguageShowSetAndReset) {
  // With neither a room nor a configured language, the choice falls through to the system's, which
  // the next line fixes to Turkish.
  config_.language.reset();
  SavedEnv lang("VONTARI_LANG", "tr");
  EXPECT_EQ(answer("/lang"), texts::language_show(Lang::Tr, texts::LanguageSource::system));

  // The answer comes in the new language.
  EXPECT_EQ(answer("/dil English"), texts::language_set(Lang::En));
  // The word "English" is stored as its code, "en".
  EXPECT_EQ(stored().language, "en");
  EXPECT_EQ(answer("/lang"), texts::language_show(Lang::En, texts::LanguageSource::room));

  EXPECT_EQ(answer("/lang fr"), texts::language_unsupported(Lang::En, "fr"));
  // A refused language must leave the earlier choice untouched.
  EXPECT_EQ(stored().language, "en");

  // Reset answers in the configuration's language (here the system's).
  EXPECT_EQ(answer("/lang OTOMATIK"), texts::language_reset(Lang::Tr));
  // The language was the only setting, so resetting it removes the room's override entirely.
  EXPECT_FALSE(AppConfig::load_room_override(kRoom));
}

TEST_F(ChatCommandsTest, EngineSetUnknownAndReset) {
  // Start from another engine with its own model, so that the switch has a model setting to drop.
  ASSERT_TRUE(AppConfig::save_room_provider(kRoom, std::string("claude-code")));
  ASSERT_TRUE(AppConfig::save_room_model(kRoom, std::string("opus")));

  EXPECT_EQ(answer("/ENGINE Codex"),
            texts::engine_set(Lang::En, Engine::Codex, false, config_.local_api_url, true));
  // The two flags in the expected text are "available" (false, as the search path holds no tools)
  // and "a model setting was dropped" (true). A missing tool gives a note but does not stop the
  // switch.
  EXPECT_EQ(stored().provider, "codex");
  EXPECT_FALSE(stored().model);

  EXPECT_EQ(answer("/engine xyz"), texts::engine_unknown(Lang::En, "xyz"));
  EXPECT_EQ(stored().provider, "codex");

  ASSERT_TRUE(AppConfig::save_room_model(kRoom, std::string("gpt-5")));
  // Resetting the engine also drops the room's model, which was chosen for that engine, and the
  // reply says so.
  std::string reset = answer("/motor sıfırla");
  EXPECT_EQ(reset, texts::engine_reset(Lang::En, Engine::Codex, true));
  EXPECT_NE(reset.find("also cleared"), std::string::npos);
  EXPECT_FALSE(AppConfig::load_room_override(kRoom));

  // The unreachable local API gets its note.
  EXPECT_EQ(answer("/ai ollama"),
            texts::engine_set(Lang::En, Engine::LocalApi, false, config_.local_api_url, false));
  // The alias "ollama" is saved under the engine's own name. No model setting was left, so the
  // last flag above is false.
  EXPECT_EQ(stored().provider, "local-api");
}

TEST_F(ChatCommandsTest, EngineShellTakesTheShellPermission) {
  // Approval must be on and the author known. An empty list then admits "u1", a filled list only
  // the ids in it, and a message without an author is refused even when the list is empty.
  struct Case {
    bool approve;
    std::vector<std::string> allowed;
    std::optional<std::string> author;
    bool switched;
  } cases[] = {
      {false, {}, "u1", false},   {true, {"u9"}, "u1", false}, {true, {}, std::nullopt, false},
      {true, {"u1"}, "u1", true}, {true, {}, "u1", true},
  };
  for (const auto& c : cases) {
    // Clears the engine first, so a "shell" saved by one case cannot decide the check in the next.
    ASSERT_TRUE(AppConfig::save_room_provider(kRoom, std::nullopt));
    config_.auto_approve_shell = c.approve;
    config_.allowed_shell_user_ids = c.allowed;
    author_ = c.author;
    const std::string reply = answer("/engine shell");
    if (c.switched) {
      // The shell needs nothing installed.
      EXPECT_EQ(reply,
                texts::engine_set(Lang::En, Engine::Shell, true, config_.local_api_url, false));
      EXPECT_EQ(stored().provider, "shell");
    } else {
      EXPECT_EQ(reply, shell_refusal_text(Lang::En)) << c.author.value_or("-");
      EXPECT_FALSE(stored().provider);
    }
  }
}

// The temporary search path makes the three command-line engines "Not installed", while the local
// API is Ready because a fake server answers at its address.
TEST_F(ChatCommandsTest, EngineListShowsWhatCanRunNow) {
  test::FakeOpenAiServer models;
  config_.local_api_url = models.base_url();
  ASSERT_TRUE(AppConfig::save_room_provider(kRoom, std::string("local-api")));

  std::string list = answer("/engines");
  EXPECT_EQ(list.rfind("⚙️ **Active Engine:** `Local AI API (Ollama / LM Studio)` "
                       "*(Room override)*\n",
                       0),
            0u)
      << list;
  for (const char* line : {
           "- `antigravity` (`agy`) — Antigravity (agy) — ⚪ Not installed\n",
           "- `claude-code` (`claude`) — Claude Code — ⚪ Not installed\n",
           "- `codex` — OpenAI Codex — ⚪ Not installed\n",
           "- `local-api` (`ollama`) — Local AI API (Ollama / LM Studio) — 🟢 Ready **← "
           "active**\n",
           "- `shell` — Local Terminal (Shell) — 🟢 Ready\n",
       }) {
    EXPECT_NE(list.find(line), std::string::npos) << line << "\nin:\n" << list;
  }
  // Shows that Ready came from asking the server. The exact number of requests is left open.
  EXPECT_GE(models.model_requests().size(), 1u);

  // "/engine" alone lists too; an unreachable server is named.
  config_.local_api_url = "http://127.0.0.1:1/v1";
  std::string again = answer("/engine");
  EXPECT_NE(again.find("— ⚪ Unreachable (`http://127.0.0.1:1/v1`) **← active**\n"),
            std::string::npos)
      << again;
}

TEST_F(ChatCommandsTest, ModelSetResetAndShow) {
  EXPECT_EQ(answer("/model GPT-5"), texts::model_set(Lang::En, "GPT-5", Engine::Codex));
  // The typed case is kept, so the argument must come from message_text and not from the
  // lower-cased command text.
  EXPECT_EQ(stored().model, "GPT-5");

  std::string show = answer("/model");
  EXPECT_EQ(show.rfind("🧠 **Active Room Settings:**\n- **Engine:** `OpenAI Codex` *(Global "
                       "default)*\n- **Model:** `GPT-5` *(Room override)*",
                       0),
            0u)
      << show;

  std::string reset = answer("/model default");
  EXPECT_EQ(reset.rfind("🧠 **Room model setting reset.** Using ", 0), 0u) << reset;
  EXPECT_EQ(reset.find("GPT-5"), std::string::npos) << reset;
  EXPECT_FALSE(AppConfig::load_room_override(kRoom));
}

// A one-shot model applies to this message only: the command part is cut away, the rest goes on as
// a normal request, and neither a reply nor a setting is produced.
TEST_F(ChatCommandsTest, OneShotModelRewritesTheMessageAndSavesNothing) {
  EventContext ev = event("@helper /model gpt-5   Write A Haiku ");
  EXPECT_EQ(run(ev), Outcome::one_shot);
  EXPECT_EQ(ev.message_text, "Write A Haiku");
  // Both text forms must be rewritten; otherwise later steps would still see the "/model" prefix
  // in one of them.
  EXPECT_EQ(ev.command_text, "write a haiku");
  EXPECT_EQ(ev.one_shot_model, "gpt-5");
  EXPECT_TRUE(fake_.comments_in(kRoom).empty());
  EXPECT_FALSE(AppConfig::load_room_override(kRoom));
}

TEST_F(ChatCommandsTest, ModelListMarksTheRoomsModel) {
  // Stored in capitals to show that the active mark ignores case: "OPUS" marks `opus`. The list is
  // for Claude Code because it was named, although the room runs codex.
  ASSERT_TRUE(AppConfig::save_room_model(kRoom, std::string("OPUS")));
  std::string list = answer("@helper /models claude");
  EXPECT_EQ(list.rfind("📋 **Available Models — Claude Code** *(recommended / static)*\n", 0), 0u)
      << list;
  EXPECT_NE(list.find("- `opus` — Claude Opus (Most capable) **← active**\n"), std::string::npos)
      << list;
  EXPECT_NE(list.find("- `sonnet` — Claude Sonnet (Latest)\n"), std::string::npos) << list;

  EXPECT_EQ(answer("/models gpt"), texts::models_unknown_engine(Lang::En, "gpt"));
}

TEST_F(ChatCommandsTest, WorkspaceSetShowMissingAndReset) {
  fs::path project = home_ / "My Projects" / "App";
  fs::create_directories(project);
  providers::sync::save_provider_session("codex", kRoom, "old-session");

  // A path with a space keeps its letter case.
  EXPECT_EQ(answer("/klasör " + project.string()),
            texts::workspace_set(Lang::En, project.string()));
  EXPECT_EQ(stored().workspace_dir, project.string());
  // A session belongs to the folder it was started in, so choosing a new folder drops it.
  EXPECT_FALSE(providers::sync::load_provider_session("codex", kRoom));

  EXPECT_EQ(answer("/workspace"), texts::workspace_show(Lang::En, project.string(), true,
                                                        texts::FolderState::accessible));

  std::string missing = (home_ / "nope").string();
  EXPECT_EQ(answer("/dir " + missing), texts::workspace_not_found(Lang::En, missing));
  // A path that does not exist is refused and the previous folder stays.
  EXPECT_EQ(stored().workspace_dir, project.string());

  // "~/" is the home folder.
  EXPECT_EQ(answer("/cwd ~/My Projects"),
            texts::workspace_set(Lang::En, (home_ / "My Projects").string()));

  // The earlier session is already gone, so a new one is needed to show that a reset drops it too.
  providers::sync::save_provider_session("codex", kRoom, "newer-session");
  EXPECT_EQ(answer("/workspace reset"), texts::workspace_reset(Lang::En, home_.string()));
  EXPECT_FALSE(AppConfig::load_room_override(kRoom));
  EXPECT_FALSE(providers::sync::load_provider_session("codex", kRoom));
  EXPECT_EQ(answer("/workspace"), texts::workspace_show_default(Lang::En, home_.string()));
}

TEST_F(ChatCommandsTest, FailedSaveIsReportedInsteadOfClaimed) {
  // A folder where the overrides file should be: reads as empty, every write fails.
  fs::create_directories(AppConfig::room_overrides_path());
  // Each kind of setting goes through its own save, so all four are tried. "/lang tr" still
  // answers in English because the new language was not stored, and the reset has to report the
  // failure although the room had nothing saved.
  for (const char* text : {"/model gpt-5", "/engine claude", "/lang tr", "/workspace reset"}) {
    std::string reply = answer(text);
    EXPECT_EQ(reply.rfind("⚠️ Could not save the room setting: ", 0), 0u)
        << text << ": " << reply;
  }
}

}  // namespace
}  // namespace vrr::bridge

namespace vrr::bridge {
namespace {

TEST_F(ChatCommandsTest, StopDropsTheMessageWaitingForItsEnginesLimitAndSaysSo) {
  RoomRuns::Run held = bridge_->state().room_runs.start(kRoom);
  RoomRuns::Run other = bridge_->state().room_runs.start("room-2");
  // Marks the run as waiting for an engine's limit. That is the only difference from the plain
  // stop test, and it selects another reply.
  held.wait({"k1", kRoom, "Room", "claude-code", {}});
  other.wait({"k2", "room-2", "Other", "codex", {}});
  const auto& waiting = held.cancel_signal();

  EXPECT_EQ(answer("/stop"), texts::stop_waiting(Lang::En));
  // The waiting message must be cancelled as well; removing the notice alone would let it run
  // later.
  EXPECT_TRUE(waiting->is_cancelled());
  EXPECT_NE(texts::stop_waiting(Lang::Tr), texts::stop_waiting(Lang::En));
}

}  // namespace
}  // namespace vrr::bridge
