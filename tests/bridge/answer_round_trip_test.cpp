// The run of an accepted message: cancellation, the execution slots, attachments, uploaded
// files, failures, the local API engine and the room's remembered conversation.

#include "answer_fixture.hpp"
#include "bridge/round_trip_texts.hpp"
#include "fakes/fake_openai_server.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <fstream>
#include <future>
#include <iterator>
#include <set>

namespace vrr::bridge {
namespace {

// The room of each fake claude run, by the message text "job <room>".
std::set<std::string> rooms_run(const std::vector<test::FakeToolRun>& runs) {
  std::set<std::string> rooms;
  for (const auto& r : runs) {
    const std::string prompt = claude_prompt(r);
    if (auto at = prompt.find("job "); at != std::string::npos) rooms.insert(prompt.substr(at + 4));
  }
  return rooms;
}

TEST_F(AnswerTest, CancelledRunKillsTheEngineAndPostsNothing) {
  ScopedEnv mode("FAKE_TOOL_MODE", "sleep");
  connect(answer_config());
  push_message("dm1", 3, "think for a long time");
  auto run = test::wait_for_fake_tool_run(tool_log_, "claude", 5s);
  ASSERT_TRUE(run);
  ASSERT_TRUE(process_alive(run->pid));
  ASSERT_TRUE(has_cancel_entry("dm1"));

  // What the room's /stop does.
  ASSERT_TRUE(cancel_room("dm1"));
  EXPECT_TRUE(eventually([&] { return !process_alive(run->pid); }, 3s));
  EXPECT_TRUE(eventually([&] { return !has_cancel_entry("dm1"); }, 3s));
  EXPECT_TRUE(eventually([&] { return bridge_->state().execution_slots->available() == 3; }, 3s));
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(answers("dm1").empty());
  EXPECT_TRUE(fake_.reactions().empty());
}

TEST_F(AnswerTest, StopCommandEndsTheRunningEngine) {
  if (!parse_builtin_command("/stop")) GTEST_SKIP() << "chat commands are not in this build";
  ScopedEnv mode("FAKE_TOOL_MODE", "sleep");
  connect(answer_config());
  push_message("dm1", 3, "think for a long time");
  auto run = test::wait_for_fake_tool_run(tool_log_, "claude", 5s);
  ASSERT_TRUE(run);
  ASSERT_TRUE(eventually([&] { return has_cancel_entry("dm1"); }, 2s));

  push_message("dm1", 3, "/stop");
  ASSERT_TRUE(wait_for_answers("dm1", 1));
  EXPECT_TRUE(answers("dm1")[0].detail.starts_with("⏹️ **Active task stopped.**"));
  EXPECT_TRUE(eventually([&] { return !process_alive(run->pid); }, 3s));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(answers("dm1").size(), 1u);
}

TEST_F(AnswerTest, ThreeRoomsRunAtOnceAndTheFourthWaits) {
  ScopedEnv mode("FAKE_TOOL_MODE", "sleep");
  ScopedEnv sleep("FAKE_TOOL_SLEEP", "1.5");
  connect(answer_config());
  ASSERT_TRUE(start_claude_runs({"r1", "r2", "r3"}));
  push_message("r4", 3, "job r4");
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(tool_runs("claude").size(), 3u);
  EXPECT_EQ(bridge_->state().execution_slots->available(), 0u);
  // The waiting room can still be stopped.
  for (const char* room : {"r1", "r2", "r3", "r4"}) EXPECT_TRUE(has_cancel_entry(room)) << room;

  for (const char* room : {"r1", "r2", "r3", "r4"}) EXPECT_TRUE(wait_for_answers(room, 1)) << room;
  EXPECT_EQ(rooms_run(tool_runs("claude")), (std::set<std::string>{"r1", "r2", "r3", "r4"}));
  // A slot is given back once its answer is posted.
  EXPECT_TRUE(eventually([&] { return bridge_->state().execution_slots->available() == 3u; }, 5s));
}

TEST_F(AnswerTest, ARoomsMessagesRunInTheOrderTheyCameThoughTheFirstIsSlowerToRead) {
  connect(answer_config());
  const std::string first = store_message("r-order", 3, "first job");
  const std::string second = store_message("r-order", 3, "second job");
  // The first message's stored text takes a while to fetch; the second's comes at once.
  fake_.delay("/api/comment/" + first + "/TR", 800ms);
  hub_.push_invocation("ReceiveComment",
                       json::array({event_json("r-order", 3, "first job", first)}));
  hub_.push_invocation("ReceiveComment",
                       json::array({event_json("r-order", 3, "second job", second)}));
  ASSERT_TRUE(wait_for_answers("r-order", 2));
  const auto runs = tool_runs("claude");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_NE(claude_prompt(runs[0]).find("first job"), std::string::npos);
  EXPECT_NE(claude_prompt(runs[1]).find("second job"), std::string::npos);
}

TEST_F(AnswerTest, StopWhileWaitingForASlotEndsWithoutARun) {
  ScopedEnv mode("FAKE_TOOL_MODE", "sleep");
  connect(answer_config());
  ASSERT_TRUE(start_claude_runs({"r1", "r2", "r3"}));
  push_message("r4", 3, "job r4");
  const std::set<std::string> running = rooms_run(tool_runs("claude"));
  ASSERT_EQ(running, (std::set<std::string>{"r1", "r2", "r3"}));
  const std::string waiting = "r4";
  ASSERT_TRUE(eventually([&] { return has_cancel_entry(waiting); }, 2s));
  std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(cancel_room(waiting));
  EXPECT_TRUE(eventually([&] { return !has_cancel_entry(waiting); }, 2s));

  // Freeing a slot now starts nothing: the waiting run is gone.
  ASSERT_TRUE(cancel_room(*running.begin()));
  EXPECT_TRUE(eventually([&] { return bridge_->state().execution_slots->available() == 1; }, 3s));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(tool_runs("claude").size(), 3u);

  std::vector<int> pids;
  for (const auto& r : tool_runs("claude")) pids.push_back(r.pid);
  for (const auto& room : running) cancel_room(room);
  for (int pid : pids) EXPECT_TRUE(eventually([&] { return !process_alive(pid); }, 3s));
  for (const char* room : {"r1", "r2", "r3", "r4"}) EXPECT_TRUE(answers(room).empty());
}

TEST_F(AnswerTest, RunsOfOneRoomGoOneAfterTheOther) {
  ScopedEnv mode("FAKE_TOOL_MODE", "sleep");
  ScopedEnv sleep("FAKE_TOOL_SLEEP", "1");
  connect(answer_config());
  ASSERT_TRUE(start_claude_runs({"r1"}));
  push_message("r1", 3, "second in r1");
  // Another room is not held up by it.
  ASSERT_TRUE(start_claude_runs({"r2"}));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(tool_runs("claude").size(), 2u);
  ASSERT_TRUE(wait_for_answers("r1", 2));
  auto runs = tool_runs("claude");
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(claude_prompt(runs[2]), "second in r1");
  EXPECT_TRUE(wait_for_answers("r2", 1));
}

TEST_F(AnswerTest, MessageWaitingForItsRoomThroughASignOutIsAnsweredWhenTheAccountReturns) {
  ScopedEnv mode("FAKE_TOOL_MODE", "sleep");
  ScopedEnv sleep("FAKE_TOOL_SLEEP", "1.5");
  BridgeSettings s = fast();
  // Long enough for the account to come back should the running answer fall into the gap.
  s.post_retry_waits = {1s, 2s, 4s};
  connect(answer_config(), s);
  ASSERT_TRUE(start_claude_runs({"dm1"}));
  const std::string waiting = push_message("dm1", 3, "second in dm1");
  // Accepted (past the signed-in check), now waiting for the room's turn.
  ASSERT_TRUE(eventually(
      [&] {
        return runtime_.block_on(bridge_->state().processed_comments->get()).contains(waiting);
      },
      3s));

  // Signed out and back in with the same account while the room's first run still works.
  const std::filesystem::path file = AppConfig::credentials_path();
  std::string saved;
  {
    std::ifstream in(file, std::ios::binary);
    saved.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_FALSE(saved.empty());
  std::filesystem::remove(file);
  ASSERT_TRUE(hub_.wait_for_no_connection(3s));
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << saved;
  }
  ASSERT_TRUE(hub_.wait_for_handshakes(2, 5s));

  ASSERT_TRUE(wait_for_answers("dm1", 2, 15s));
  const auto a = answers("dm1");
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[1].reply_to, waiting);
  auto runs = tool_runs("claude");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(claude_prompt(runs[1]), "second in dm1");
}

TEST_F(AnswerTest, TypingIsRepeatedWhileTheEngineWorksAndStopsAfterwards) {
  ScopedEnv mode("FAKE_TOOL_MODE", "sleep");
  ScopedEnv sleep("FAKE_TOOL_SLEEP", "3.5");
  connect(answer_config());
  push_message("dm1", 3, "take your time");
  ASSERT_TRUE(wait_for_answers("dm1", 1));
  std::this_thread::sleep_for(100ms);
  const std::size_t during = typing_frames("dm1");
  EXPECT_EQ(during, 2u);  // at once and after 3 s
  std::this_thread::sleep_for(3200ms);
  EXPECT_EQ(typing_frames("dm1"), during);
  // The frame names the room and the assistant.
  bool named = false;
  for (const auto& f : hub_.frames()) {
    if (f.find("\"Typing\"") == std::string::npos) continue;
    named = f.find("[\"dm1\",\"" + assistant_.id + "\",\"" + assistant_.name + "\"]") !=
            std::string::npos;
  }
  EXPECT_TRUE(named);
}

TEST_F(AnswerTest, ManyRoomsUnderLoadAreEachAnsweredOnce) {
  AppConfig cfg = answer_config();
  cfg.auto_approve_shell = true;
  connect(cfg);
  constexpr int kRooms = 40;
  for (int i = 0; i < kRooms; ++i) {
    push_message("load" + std::to_string(i), 3, "$ echo answer " + std::to_string(i));
  }
  for (int i = 0; i < kRooms; ++i) {
    const std::string room = "load" + std::to_string(i);
    ASSERT_TRUE(wait_for_answers(room, 1, 20s)) << room;
  }
  std::this_thread::sleep_for(300ms);
  for (int i = 0; i < kRooms; ++i) {
    const auto a = answers("load" + std::to_string(i));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a[0].detail, "answer " + std::to_string(i));
  }
  EXPECT_EQ(bridge_->state().execution_slots->available(), 3u);
  EXPECT_TRUE(bridge_->state().room_runs.rooms().empty());
}

TEST_F(AnswerTest, AttachmentsAreDownloadedAndListedInThePrompt) {
  connect(answer_config());
  const std::string fid = fake_.add_file("notes.txt", "some notes");
  // Straight from the event: one attachment exists, the other cannot be fetched.
  json ev = event_json("dm1", 3, "summarise the file");
  ev["documents"] = json::array(
      {{{"id", fid}, {"name", "notes.txt"}}, {{"id", "missing-file"}, {"name", "gone.png"}}});
  ASSERT_TRUE(process(ev));
  const auto local = home_ / ".vontari" / "downloads" / fid / "notes.txt";
  auto runs = tool_runs("claude");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(
      claude_prompt(runs[0]),
      "summarise the file\n\n[Kullanıcının Gönderdiği Ekli Dosyalar]:\n- " + local.string() + "\n");
  std::ifstream in(local);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "some notes");

  // From the comment's detail, which replaces the event's list; no text at all.
  const std::string fid2 = fake_.add_file("photo.png", "PNG");
  const std::string id = store_message("dm2", 3, "", "u1", {fid2});
  json ev2 = event_json("dm2", 3, "", id);
  ev2["documents"] = json::array({{{"id", "missing-file"}, {"name", "gone.png"}}});
  ASSERT_TRUE(process(ev2));
  runs = tool_runs("claude");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(claude_prompt(runs[1]),
            "Kullanıcı aşağıdaki dosya/görsel ek(ler)ini gönderdi. Lütfen içeriğini inceleyip "
            "yanıtla:\n\n[Kullanıcının Gönderdiği Ekli Dosyalar]:\n- " +
                (home_ / ".vontari" / "downloads" / fid2 / "photo.png").string() + "\n");
}

TEST_F(AnswerTest, AtMostTwentyAttachmentsOfAMessageAreFetched) {
  connect(answer_config());
  json ev = event_json("dm1", 3, "look at all of these");
  ev["documents"] = json::array();
  for (int i = 0; i < 25; ++i) {
    ev["documents"].push_back({{"id", "f" + std::to_string(i)}, {"name", "a.png"}});
  }
  ASSERT_TRUE(process(ev));
  ASSERT_EQ(answers("dm1").size(), 1u);
  std::size_t fetched = 0;
  for (const auto& r : fake_.server().requests()) {
    if (r.path.rfind("/api/Files/f", 0) == 0) ++fetched;
  }
  EXPECT_EQ(fetched, 20u);
}

TEST_F(AnswerTest, FilesLinkedInTheAnswerAreUploadedAndAttached) {
  AppConfig cfg = answer_config();
  cfg.auto_approve_shell = true;
  connect(cfg);
  const auto chart = home_ / "out" / "chart.png";
  std::filesystem::create_directories(chart.parent_path());
  std::ofstream(home_ / "out" / "tool.exe") << "MZ";
  // The owner's file, there before the run: linked, but not the run's to send.
  const auto owners = home_ / "out" / "contract.pdf";
  std::ofstream(owners) << "SECRET";
  std::filesystem::last_write_time(
      owners, std::filesystem::file_time_type::clock::now() - std::chrono::hours(2));
  const std::string c = chart.string();
  const std::string cmd = "$ printf PNGDATA > '" + c + "'; echo 'See file://" + c +
                          ").'; echo 'file://" + c + "'; echo 'file://" +
                          (home_ / "out" / "tool.exe").string() + "'; echo 'file://" +
                          owners.string() + "'";
  ASSERT_TRUE(process(event_json("dm1", 3, cmd)));
  ASSERT_EQ(answers("dm1").size(), 1u);
  const auto answer = answers("dm1")[0];
  ASSERT_EQ(answer.file_ids.size(), 1u);
  // A refused link stays in the answer as written.
  EXPECT_NE(answer.detail.find("file://" + owners.string()), std::string::npos);
  bool found = false;
  for (const auto& f : fake_.files()) {
    if (f.id != answer.file_ids[0]) continue;
    found = true;
    EXPECT_EQ(f.name, "chart.png");
    EXPECT_EQ(f.content, "PNGDATA");
    EXPECT_EQ(f.room_id, "dm1");
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(fake_.server().requests_to("/api/Files/Add").size(), 1u);

  // A failing upload leaves the answer without files.
  fake_.script("/api/Files/Add", test::HttpReply::json(500, R"({"status":500})"));
  ASSERT_TRUE(process(event_json("dm2", 3, "$ touch '" + c + "'; echo 'file://" + c + "'")));
  ASSERT_EQ(answers("dm2").size(), 1u);
  EXPECT_TRUE(answers("dm2")[0].file_ids.empty());
}

TEST_F(AnswerTest, EngineFailureReactsAndPostsTheError) {
  ScopedEnv mode("FAKE_TOOL_MODE", "error_exit");
  connect(answer_config());
  // The read mark names the latest messages; the reaction goes to the last of them.
  fake_.script("/api/comment/MarkAsRead",
               test::HttpReply::json(R"({"status":200,"item":["m-7","m-8"]})"), 1);
  const std::string id = store_message("dm1", 3, "do the thing");
  ASSERT_TRUE(process(event_json("dm1", 3, "do the thing", id)));
  ASSERT_EQ(answers("dm1").size(), 1u);
  const auto answer = answers("dm1")[0];
  EXPECT_TRUE(
      answer.detail.starts_with("⚠️ **Vontari RO Rirado Error** (`Claude Code`)\n\n---\n\n"))
      << answer.detail;
  EXPECT_EQ(answer.reply_to, id);
  auto reactions = fake_.reactions();
  ASSERT_EQ(reactions.size(), 1u);
  EXPECT_EQ(reactions[0].message_id, "m-8");
  EXPECT_EQ(reactions[0].emoji, "⚠️");
  EXPECT_EQ(reactions[0].user_id, assistant_.id);

  // A failed read mark: the reaction goes to the message itself.
  fake_.script("/api/comment/MarkAsRead", test::HttpReply::json(500, "{}"), 1);
  const std::string id2 = store_message("dm2", 3, "again please");
  ASSERT_TRUE(process(event_json("dm2", 3, "again please", id2)));
  ASSERT_EQ(answers("dm2").size(), 1u);
  ASSERT_EQ(fake_.reactions().size(), 2u);
  EXPECT_EQ(fake_.reactions()[1].message_id, id2);
}

TEST_F(AnswerTest, MissingToolOrUnreachableServerGivesTheNotReadyText) {
  connect(answer_config("codex"));
  {
    ScopedEnv path("PATH", (home_ / "empty-bin").string());
    providers::clear_binary_cache();
    ASSERT_TRUE(process(event_json("dm1", 3, "hello codex")));
  }
  ASSERT_EQ(answers("dm1").size(), 1u);
  const std::string expected_head =
      "⚠️ **Vontari RO Rirado Error** (`codex`)\n\n---\n\n⚠️ **AI Provider Not Ready!**\n\n"
      "`OpenAI Codex (codex)` CLI (`codex`) is not installed on this computer.";
  EXPECT_TRUE(answers("dm1")[0].detail.starts_with(expected_head)) << answers("dm1")[0].detail;

  use_engine("local-api", "http://127.0.0.1:1/v1");
  ASSERT_TRUE(process(event_json("dm2", 3, "hello local")));
  ASSERT_EQ(answers("dm2").size(), 1u);
  EXPECT_EQ(answers("dm2")[0].detail,
            "⚠️ **Vontari RO Rirado Error** (`local-api`)\n\n---\n\n⚠️ **AI Provider Not "
            "Ready!**\n\nCannot reach Local AI API server (`http://127.0.0.1:1/v1`). Is Ollama "
            "or LM Studio running?");
  EXPECT_TRUE(tool_runs("codex").empty());
}

TEST_F(AnswerTest, LocalApiEngineAnswersAndTheSecondPromptCarriesHistory) {
  test::FakeOpenAiServer openai;
  AppConfig cfg = answer_config("local-api");
  cfg.local_api_url = openai.base_url();
  connect(cfg);
  ASSERT_TRUE(process(event_json("dm1", 3, "first question")));
  ASSERT_EQ(answers("dm1").size(), 1u);
  EXPECT_EQ(answers("dm1")[0].detail, "Hello from the fake model.");

  openai.set_answer("Second answer.");
  ASSERT_TRUE(process(event_json("dm1", 3, "second question")));
  ASSERT_EQ(answers("dm1").size(), 2u);
  EXPECT_EQ(answers("dm1")[1].detail, "Second answer.");

  auto chats = openai.chat_requests();
  ASSERT_EQ(chats.size(), 2u);
  auto user_prompt = [](const test::RecordedRequest& r) {
    auto body = json::parse(r.body);
    return body["messages"].back()["content"].get<std::string>();
  };
  EXPECT_EQ(user_prompt(chats[0]), "first question");
  EXPECT_EQ(user_prompt(chats[1]),
            "Sen Vontari RO Rirado üzerinden çalışan yapay zekâ asistanısın. Konu/Oda: 'Direct "
            "Message' (ID: dm1, Tip: 3). Konuşma geçmişini dikkate alarak yanıt ver.\n\n---\n"
            "[Konuşma Geçmişi]:\nAyşe Yılmaz: first question\nVontari RO Rirado: Hello from the "
            "fake model.\n\n[Yeni Kullanıcı Mesajı - Ayşe Yılmaz]:\nsecond question\n---");
  // Another room has its own (empty) history.
  ASSERT_TRUE(process(event_json("dm2", 3, "other room")));
  EXPECT_EQ(user_prompt(openai.chat_requests().at(2)), "other room");

  // The model writes no files: a fresh file it links to is somebody else's.
  const auto fresh = home_ / "fresh.png";
  std::ofstream(fresh) << "PNG";
  openai.set_answer("Here: file://" + fresh.string());
  ASSERT_TRUE(process(event_json("dm3", 3, "make a chart")));
  ASSERT_EQ(answers("dm3").size(), 1u);
  EXPECT_TRUE(answers("dm3")[0].file_ids.empty());
  EXPECT_TRUE(fake_.server().requests_to("/api/Files/Add").empty());
}

TEST_F(AnswerTest, ToolWithStoredSessionGetsTheBareMessage) {
  connect(answer_config());
  ASSERT_TRUE(process(event_json("dm1", 3, "first")));
  ASSERT_TRUE(process(event_json("dm1", 3, "second")));
  auto runs = tool_runs("claude");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(claude_prompt(runs[1]), "second");
  EXPECT_NE(std::find(runs[1].args.begin(), runs[1].args.end(), "--resume"), runs[1].args.end());
}

TEST_F(AnswerTest, OneShotModelRunsThisMessageOnly) {
  if (!parse_model_motor_command("/model m x"))
    GTEST_SKIP() << "chat commands are not in this build";
  connect(answer_config());
  // In a meeting and without a mention: the command addresses the assistant.
  ASSERT_TRUE(process(event_json("m1", 2, "/model gpt-5 write a haiku")));
  auto runs = tool_runs("claude");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(claude_prompt(runs[0]), "write a haiku");
  auto model = std::find(runs[0].args.begin(), runs[0].args.end(), "--model");
  ASSERT_NE(model, runs[0].args.end());
  EXPECT_EQ(*(model + 1), "gpt-5");
  EXPECT_EQ(answers("m1").size(), 1u);
  // Nothing was saved: neither the room's model nor the model the tool reported.
  EXPECT_FALSE(AppConfig::load_room_override("m1").has_value());
  EXPECT_EQ(runtime_.block_on(providers::load_observed_model("claude-code", "m1")), std::nullopt);
}

TEST_F(AnswerTest, RoomSettingsChooseEngineModelAndFolder) {
  connect(answer_config("antigravity"));
  const auto work = home_ / "project";
  std::filesystem::create_directories(work);
  ASSERT_TRUE(AppConfig::save_room_provider("dm1", std::string("claude")));
  ASSERT_TRUE(AppConfig::save_room_model("dm1", std::string("opus-x")));
  ASSERT_TRUE(AppConfig::save_room_workspace("dm1", work.string()));
  // After signing in the bridge reloads its settings from the credentials file it wrote
  // (the address then comes from the environment); the run below must see that state.
  ASSERT_TRUE(eventually([&] { return shared_config().api_url == fake_.base_url(); }, 5s));
  ASSERT_TRUE(process(event_json("dm1", 3, "where am I")));
  auto runs = tool_runs("claude");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].cwd, std::filesystem::canonical(work).string());
  auto model = std::find(runs[0].args.begin(), runs[0].args.end(), "--model");
  ASSERT_NE(model, runs[0].args.end());
  EXPECT_EQ(*(model + 1), "opus-x");
  // The model the tool reported is remembered for the room.
  auto observed = runtime_.block_on(providers::load_observed_model("claude-code", "dm1"));
  EXPECT_EQ(observed, "opus-x");
  // The run got the service address, the key and the token the bridge holds now.
  const AppConfig now = shared_config();
  EXPECT_EQ(runs[0].vontari_env["VONTARI_API_BASE_URL"], now.api_url);
  EXPECT_EQ(runs[0].vontari_env["VONTARI_API_KEY"], assistant_.api_key);
  ASSERT_TRUE(now.token);
  EXPECT_EQ(runs[0].vontari_env["VONTARI_TOKEN"], *now.token);
}

}  // namespace
}  // namespace vrr::bridge
