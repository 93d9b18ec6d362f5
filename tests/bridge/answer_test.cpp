// Which messages the bridge answers: rooms, mentions, the watch label, its own messages,
// echoes and repeats. The bridge is real and connected to the fake service and hub.

#include "answer_fixture.hpp"
#include "bridge/round_trip_texts.hpp"

namespace vrr::bridge {
namespace {

TEST_F(AnswerTest, DirectMessageRunsShellCommandWhenApproved) {
  AppConfig cfg = answer_config();
  cfg.auto_approve_shell = true;
  connect(cfg);
  const std::string id = push_message("dm1", 3, "$ echo hello from sh");
  ASSERT_TRUE(wait_for_answers("dm1", 1));
  const auto answer = answers("dm1").at(0);
  EXPECT_EQ(answer.detail, "hello from sh");
  EXPECT_EQ(answer.reply_to, id);
  EXPECT_EQ(answer.room_kind, "3");
  EXPECT_TRUE(answer.file_ids.empty());
  EXPECT_TRUE(eventually([&] { return typing_frames("dm1") >= 1; }, 2s));
  auto marks = fake_.server().requests_to("/api/comment/MarkAsRead");
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].form_field("DynamicId"), "dm1");
  // Nothing else is posted for the same message.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(answers("dm1").size(), 1u);
}

TEST_F(AnswerTest, ShellCommandsAreRefusedWithoutApprovalOrOffTheAllowList) {
  connect(answer_config());
  const std::string id = store_message("dm1", 3, "ls");
  ASSERT_TRUE(process(event_json("dm1", 3, "ls", id)));
  ASSERT_EQ(answers("dm1").size(), 1u);
  EXPECT_EQ(answers("dm1")[0].detail, shell_refusal_text(Lang::En));
  EXPECT_EQ(answers("dm1")[0].reply_to, id);
  // A refusal neither marks the room read nor remembers its text.
  EXPECT_TRUE(fake_.server().requests_to("/api/comment/MarkAsRead").empty());

  update_config([](AppConfig& c) {
    c.auto_approve_shell = true;
    c.allowed_shell_user_ids = {"someone-else"};
  });
  ASSERT_TRUE(process(event_json("dm2", 3, "$ echo hi")));
  ASSERT_EQ(answers("dm2").size(), 1u);
  EXPECT_EQ(answers("dm2")[0].detail, shell_refusal_text(Lang::En));

  // A room whose engine is the shell is held to the same rule for plain messages.
  ASSERT_TRUE(AppConfig::save_room_provider("dm3", std::string("shell")));
  ASSERT_TRUE(process(event_json("dm3", 3, "what is up")));
  ASSERT_EQ(answers("dm3").size(), 1u);
  EXPECT_EQ(answers("dm3")[0].detail, shell_refusal_text(Lang::En));

  // The listed user gets through.
  update_config([](AppConfig& c) { c.allowed_shell_user_ids = {"u1"}; });
  ASSERT_TRUE(process(event_json("dm4", 3, "$ echo allowed")));
  ASSERT_EQ(answers("dm4").size(), 1u);
  EXPECT_EQ(answers("dm4")[0].detail, "allowed");
  EXPECT_TRUE(tool_runs("claude").empty());
}

TEST_F(AnswerTest, ShellTextMustBeWrittenByAPermittedUser) {
  AppConfig cfg = answer_config();
  cfg.auto_approve_shell = true;
  cfg.allowed_shell_user_ids = {"u1"};
  connect(cfg);
  // A stranger's comment; the event names the permitted user as its last editor.
  const std::string id = store_message("dm1", 3, "$ echo stranger", "stranger");
  json edited = event_json("dm1", 3, "$ echo stranger", id);
  edited["updatedBy"] = "u1";
  ASSERT_TRUE(process(edited));
  ASSERT_EQ(answers("dm1").size(), 1u);
  EXPECT_EQ(answers("dm1")[0].detail, shell_refusal_text(Lang::En));

  // A task whose text a stranger wrote, edited by the permitted user.
  fake_.add_task({{"id", "t1"}, {"labels", {{{"name", "cli"}}}}});
  json task = event_json("t1", 1, "$ echo task", std::nullopt, "stranger");
  task["updatedBy"] = "u1";
  ASSERT_TRUE(process(task));
  ASSERT_EQ(answers("t1").size(), 1u);
  EXPECT_EQ(answers("t1")[0].detail, shell_refusal_text(Lang::En));

  // Nobody named at all.
  json anonymous = event_json("dm2", 3, "$ echo anonymous");
  anonymous.erase("createdBy");
  ASSERT_TRUE(process(anonymous));
  ASSERT_EQ(answers("dm2").size(), 1u);
  EXPECT_EQ(answers("dm2")[0].detail, shell_refusal_text(Lang::En));

  // The permitted user's own comment runs.
  const std::string own = store_message("dm3", 3, "$ echo own", "u1");
  ASSERT_TRUE(process(event_json("dm3", 3, "$ echo own", own)));
  ASSERT_EQ(answers("dm3").size(), 1u);
  EXPECT_EQ(answers("dm3")[0].detail, "own");
}

TEST_F(AnswerTest, MeetingMessagesNeedAMention) {
  connect(answer_config());
  std::vector<TaskEventPayload> live;
  std::mutex live_m;
  auto live_guard = listen_live([&](const TaskEventPayload& p) {
    std::lock_guard lock(live_m);
    live.push_back(p);
  });

  ASSERT_TRUE(process(event_json("m1", 2, "hello everyone")));
  EXPECT_TRUE(answers("m1").empty());
  EXPECT_TRUE(tool_runs("claude").empty());

  // The assistant's nickname is "helper"; the mention matches in any letter case.
  ASSERT_TRUE(process(event_json("m1", 2, "@Helper hello")));
  ASSERT_EQ(answers("m1").size(), 1u);
  EXPECT_EQ(answers("m1")[0].detail, "claude answered: @Helper hello");
  EXPECT_EQ(answers("m1")[0].room_kind, "2");

  // Mentioned by id only.
  json by_id = event_json("m2", 2, "can you check this");
  by_id["mentionUserIds"] = json::array({assistant_.id});
  by_id["title"] = "Weekly sync";
  ASSERT_TRUE(process(by_id));
  EXPECT_EQ(answers("m2").size(), 1u);

  std::lock_guard lock(live_m);
  ASSERT_EQ(live.size(), 2u);
  EXPECT_EQ(live[0].room_title, "Toplantı (m1)");
  EXPECT_EQ(live[0].sender_name, "Ayşe Yılmaz");
  EXPECT_EQ(live[0].prompt, "@Helper hello");
  EXPECT_EQ(live[0].response, "claude answered: @Helper hello");
  EXPECT_EQ(live[0].timestamp, "şimdi");
  EXPECT_EQ(live[0].engine, "claude-code");
  EXPECT_EQ(live[1].room_title, "Weekly sync");
}

TEST_F(AnswerTest, ShellLikeMeetingMessageCountsAsAddressed) {
  AppConfig cfg = answer_config();
  cfg.auto_approve_shell = true;
  connect(cfg);
  ASSERT_TRUE(process(event_json("m1", 6, "echo board")));
  ASSERT_EQ(answers("m1").size(), 1u);
  EXPECT_EQ(answers("m1")[0].detail, "board");
}

TEST_F(AnswerTest, UnicodeWhiteSpaceAroundAMessageIsTrimmedBeforeRouting) {
  AppConfig cfg = answer_config();
  cfg.auto_approve_shell = true;
  cfg.allowed_shell_user_ids = {"u1"};
  connect(cfg);
  struct Case {
    const char* room;
    int kind;
    std::string text;
    std::string answer;
  } cases[] = {
      {"dm1", 3, "\u00A0$ echo hi", "hi"},            // no-break space
      {"dm2", 3, "\u3000$ echo wide\u3000", "wide"},  // ideographic space
      {"dm3", 3, "\u2003\u00A0hello\u202F", "claude answered: hello"},
      {"b1", 6, "\u2007echo board", "board"},  // shell-like counts as addressed
      {"m1", 2, "\u00A0ls \u00A0", ""},        // no output, but answered
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(process(event_json(c.room, c.kind, c.text))) << c.room;
    auto got = answers(c.room);
    ASSERT_EQ(got.size(), 1u) << c.room;
    if (!c.answer.empty()) {
      EXPECT_EQ(got[0].detail, c.answer) << c.room;
    }
  }
  EXPECT_EQ(tool_runs("claude").size(), 1u);
}

TEST_F(AnswerTest, TaskEventsFollowTheWatchLabelAssignmentOrAMention) {
  connect(answer_config());
  fake_.add_task({{"id", "t-label"}, {"jobTitle", "Fix login"}, {"labels", {{{"name", "CLI"}}}}});
  fake_.add_task({{"id", "t-plain"}, {"title", "Plain task"}});
  fake_.add_task({{"id", "t-mine"}, {"users", {{{"id", assistant_.id}}}}});

  ASSERT_TRUE(process(event_json("t-label", 1, "please look")));
  ASSERT_EQ(answers("t-label").size(), 1u);
  EXPECT_EQ(answers("t-label")[0].room_kind, "1");

  ASSERT_TRUE(process(event_json("t-plain", 1, "please look")));
  EXPECT_TRUE(answers("t-plain").empty());
  ASSERT_TRUE(process(event_json("t-plain", 1, "@helper please look")));
  EXPECT_EQ(answers("t-plain").size(), 1u);

  ASSERT_TRUE(process(event_json("t-mine", 1, "assigned to you")));
  EXPECT_EQ(answers("t-mine").size(), 1u);

  // A task that cannot be fetched is skipped.
  ASSERT_TRUE(process(event_json("t-missing", 1, "@helper hello?")));
  EXPECT_TRUE(answers("t-missing").empty());
  EXPECT_EQ(tool_runs("claude").size(), 3u);
}

TEST_F(AnswerTest, SameCommentThroughTwoTargetsIsAnsweredOnce) {
  connect(answer_config());
  const std::string id = store_message("dm1", 3, "only once please");
  const json ev = event_json("dm1", 3, "only once please", id);
  hub_.push_invocation("ReceiveComment", json::array({ev}));
  hub_.push_invocation("ReceiveInboxEvent", json::array({ev}));
  ASSERT_TRUE(wait_for_answers("dm1", 1));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(answers("dm1").size(), 1u);
  EXPECT_EQ(tool_runs("claude").size(), 1u);
}

TEST_F(AnswerTest, RepeatWithoutCommentIdWithinTheWindowIsDropped) {
  connect(answer_config());
  ASSERT_TRUE(process(event_json("dm1", 3, "say it twice")));
  ASSERT_TRUE(process(event_json("dm1", 3, "say it twice")));
  EXPECT_EQ(answers("dm1").size(), 1u);
  // Another author, or an attachment, makes it a different message.
  ASSERT_TRUE(process(event_json("dm1", 3, "say it twice", std::nullopt, "u2", "Veli")));
  EXPECT_EQ(answers("dm1").size(), 2u);
}

TEST_F(AnswerTest, OwnMessagesEchoesAndBotMarkersAreIgnored) {
  connect(answer_config());
  ASSERT_TRUE(process(event_json("dm1", 3, "tell me something long enough")));
  ASSERT_EQ(answers("dm1").size(), 1u);
  const std::string reply = answers("dm1")[0].detail;
  ASSERT_EQ(reply, "claude answered: tell me something long enough");

  // The bridge's own comment coming back through the hub, by id.
  hub_.push_invocation("ReceiveComment",
                       json::array({event_json("dm1", 3, reply, answers("dm1")[0].id, "u1")}));
  // The same text from elsewhere (no id, another room), and a longer copy of it.
  ASSERT_TRUE(process(event_json("dm2", 3, reply)));
  ASSERT_TRUE(process(event_json("dm2", 3, reply + " (edited)")));
  // Authored by the assistant, or under its name in other letter case.
  ASSERT_TRUE(process(event_json("dm3", 3, "mine", std::nullopt, assistant_.id)));
  ASSERT_TRUE(process(event_json("dm3", 3, "mine too", std::nullopt, "u9", "HELPER BOT")));
  // Name given only as the invocation's extra text.
  json no_name = event_json("dm3", 3, "mine as well", std::nullopt, "u9");
  no_name.erase("senderName");
  ASSERT_TRUE(process(no_name, std::string("Helper Bot")));
  // Another bridge's confirmation.
  ASSERT_TRUE(process(event_json("dm3", 3, "🧠 **Room model updated:** `gpt-5`")));

  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(answers("dm1").size(), 1u);
  EXPECT_TRUE(answers("dm2").empty());
  EXPECT_TRUE(answers("dm3").empty());
  EXPECT_EQ(tool_runs("claude").size(), 1u);
}

TEST_F(AnswerTest, PausedOrSignedOutBridgeAnswersNothing) {
  connect(answer_config());
  runtime_.block_on(running_->set(false));
  ASSERT_TRUE(process(event_json("dm1", 3, "are you there")));
  runtime_.block_on(running_->set(true));
  EXPECT_TRUE(answers("dm1").empty());

  // Signed out: a blank token, as the dashboard's logout leaves it.
  SignalRBridge signed_out(
      BridgeDeps{.config = std::make_shared<AsyncShared<AppConfig>>(answer_config()),
                 .client = bridge_->state().client});
  ASSERT_TRUE(process(event_json("dm1", 3, "are you there now"), std::nullopt, signed_out));
  EXPECT_TRUE(answers("dm1").empty());

  ASSERT_TRUE(process(event_json("dm1", 3, "and now")));
  EXPECT_EQ(answers("dm1").size(), 1u);
}

}  // namespace
}  // namespace vrr::bridge
