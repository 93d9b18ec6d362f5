#pragma once
// A connected bridge answering messages with the fake AI tools (claude, codex, agy first on
// PATH), the fake service's store and hub. Events either come through the hub (the bridge
// handles them in tasks of their own) or are handed to process_event directly, which returns
// once the event is fully handled.

#include "bridge/chat_command.hpp"
#include "fakes/process_state.hpp"
#include "fakes/tools/fake_tools.hpp"
#include "hub_fixture.hpp"
#include "providers/discovery.hpp"
#include "providers/session_store.hpp"
#include "vontari/models.hpp"

#include <nlohmann/json.hpp>

#include <csignal>
#include <fstream>

namespace vrr::bridge {

using nlohmann::json;
using test::process_alive;

// The prompt a fake claude run was given.
inline std::string claude_prompt(const test::FakeToolRun& run) {
  for (std::size_t i = 0; i + 1 < run.args.size(); ++i) {
    if (run.args[i] == "-p") return run.args[i + 1];
  }
  return run.stdin_text;
}

class AnswerTest : public HubTest {
 protected:
  AnswerTest()
      : tool_log_(home_ / "tool-log"),
        path_env_("PATH", test::fake_tools_dir() + ":" + get_env("PATH").value_or("/usr/bin:/bin")),
        log_env_("FAKE_TOOL_LOG", tool_log_.string()),
        mode_env_("FAKE_TOOL_MODE", std::nullopt),
        sleep_env_("FAKE_TOOL_SLEEP", std::nullopt),
        // Resuming the session a fake tool reported works, as with the real tools.
        known_env_("FAKE_TOOL_KNOWN", "claude-new,codex-new"),
        session_env_("FAKE_TOOL_SESSION", std::nullopt),
        model_env_("FAKE_TOOL_MODEL", std::nullopt),
        lang_env_("VONTARI_LANG", "en") {
    providers::clear_binary_cache();
    test::FakeAccount user;
    user.id = "u1";
    user.name = "Ayşe Yılmaz";
    user.nickname = "ayse";
    user.is_assistant = false;
    fake_.add_account(user);
  }
  ~AnswerTest() override {
    providers::clear_binary_cache();
    // While this fixture's servers and settings are still there.
    sign_out_and_wait();
  }

  // The assistant's configuration with English texts and the given engine.
  AppConfig answer_config(std::string provider = "claude-code") const {
    AppConfig c = config();
    c.provider = std::move(provider);
    c.language = "en";
    return c;
  }

  // Starts the bridge and waits until it is connected with its identity known.
  void connect(AppConfig cfg, BridgeSettings settings = fast()) {
    use_engine(cfg.provider, cfg.local_api_url, cfg.model);
    start(cfg, std::move(settings));
    ASSERT_TRUE(hub_.wait_for_handshakes(1, 5s));
    ASSERT_TRUE(eventually(
        [&] { return bridge_->state().client.identity_snapshot().user_id.has_value(); }, 2s));
  }

  // The bridge stores its token in credentials.json and then reloads the configuration from
  // the environment and that file, so a test's engine settings go through the environment.
  void use_engine(const std::string& provider, const std::optional<std::string>& local_api_url,
                  const std::optional<std::string>& model = std::nullopt) {
    provider_env_.reset();
    local_api_env_.reset();
    model_env_var_.reset();
    provider_env_.emplace("VONTARI_AI_PROVIDER", provider);
    local_api_env_.emplace("VONTARI_LOCAL_API_URL", local_api_url);
    model_env_var_.emplace("VONTARI_AI_MODEL", model);
    if (shared_) {
      update_config([&](AppConfig& c) {
        c.provider = provider;
        if (local_api_url) c.local_api_url = *local_api_url;
        c.model = model;
      });
    }
  }

  // A user's message stored in the service (so its detail can be fetched); returns its id.
  std::string store_message(const std::string& room, int kind, const std::string& text,
                            const std::string& author = "u1",
                            std::vector<std::string> file_ids = {}) {
    test::FakeComment c;
    c.room_id = room;
    c.room_kind = std::to_string(kind);
    c.detail = text;
    c.created_by = author;
    c.file_ids = std::move(file_ids);
    return fake_.add_comment(c);
  }

  // The inbox event of a message as the hub sends it.
  static json event_json(const std::string& room, int kind, const std::string& text,
                         std::optional<std::string> comment_id = std::nullopt,
                         const std::string& author = "u1",
                         const std::string& sender = "Ayşe Yılmaz") {
    json e = {{"dynamicId", room},
              {"dynamicType", kind},
              {"text", text},
              {"createdBy", author},
              {"senderName", sender}};
    if (comment_id) e["commentId"] = *comment_id;
    return e;
  }

  // A stored message pushed through the hub.
  std::string push_message(const std::string& room, int kind, const std::string& text,
                           const std::string& target = "ReceiveComment") {
    std::string id = store_message(room, kind, text);
    hub_.push_invocation(target, json::array({event_json(room, kind, text, id)}));
    return id;
  }

  // Handles one event to the end on the given bridge (default: the running one).
  Status process(const json& event, std::optional<std::string> extra = std::nullopt,
                 std::optional<SignalRBridge> on = std::nullopt) {
    auto decoded = vontari::decode_inbox_event(event);
    EXPECT_TRUE(decoded.ok()) << event.dump();
    if (!decoded) return decoded.error();
    SignalRBridge b = on ? *on : *bridge_;
    return runtime_.block_on(b.state().process_event(std::move(*decoded), std::move(extra)));
  }

  // What the assistant posted in a room.
  std::vector<test::FakeComment> answers(const std::string& room) const {
    std::vector<test::FakeComment> out;
    for (auto& c : fake_.comments_in(room)) {
      if (c.created_by == assistant_.id) out.push_back(std::move(c));
    }
    return out;
  }
  bool wait_for_answers(const std::string& room, std::size_t n,
                        std::chrono::milliseconds limit = 10s) const {
    return eventually([&] { return answers(room).size() >= n; }, limit);
  }

  // Messages "job <room>" to each room, each pushed once the previous room's claude run has
  // started: the fake tools number their records by what is already there, so runs starting
  // at the same moment would overwrite each other's.
  bool start_claude_runs(std::initializer_list<const char*> rooms) {
    for (const char* room : rooms) {
      const std::size_t before = tool_runs("claude").size();
      push_message(room, 3, std::string("job ") + room);
      if (!eventually([&] { return tool_runs("claude").size() > before; }, 5s)) return false;
    }
    return true;
  }

  std::vector<test::FakeToolRun> tool_runs(const std::string& tool) const {
    return test::fake_tool_runs(tool_log_, tool);
  }

  // Changes the bridge's shared configuration in place (the token stays).
  template <class F>
  void update_config(F f) {
    auto change = [](std::shared_ptr<AsyncShared<AppConfig>> shared, F fn) -> Task<void> {
      auto c = co_await shared->lock();
      fn(*c);
    };
    runtime_.block_on(change(shared_, std::move(f)));
  }

  bool has_cancel_entry(const std::string& room) {
    return bridge_->state().room_runs.rooms().count(room) != 0;
  }
  // What /stop does to a room's run.
  bool cancel_room(const std::string& room) {
    return bridge_->state().room_runs.stop(room) != RoomRuns::Stopped::nothing;
  }

  std::size_t typing_frames(const std::string& room) const {
    std::size_t n = 0;
    for (const auto& f : hub_.frames()) {
      if (f.find("\"Typing\"") != std::string::npos &&
          f.find("\"" + room + "\"") != std::string::npos) {
        ++n;
      }
    }
    return n;
  }

  std::filesystem::path tool_log_;
  ScopedEnv path_env_;
  ScopedEnv log_env_;
  ScopedEnv mode_env_;
  ScopedEnv sleep_env_;
  ScopedEnv known_env_;
  ScopedEnv session_env_;
  ScopedEnv model_env_;
  ScopedEnv lang_env_;
  std::optional<ScopedEnv> provider_env_;
  std::optional<ScopedEnv> local_api_env_;
  std::optional<ScopedEnv> model_env_var_;
};

}  // namespace vrr::bridge
