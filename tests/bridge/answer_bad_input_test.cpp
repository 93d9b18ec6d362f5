// Odd events and failing service calls: the bridge keeps running and answers what it can.

#include "answer_fixture.hpp"

namespace vrr::bridge {
namespace {

const std::string kRecordEnd = "\x1e";

TEST_F(AnswerTest, MalformedAndUnknownEventsAreDroppedAndTheBridgeGoesOn) {
  connect(answer_config());
  const json odd_events = json::array({
      {{"dynamicId", "bad1"}, {"dynamicType", "three"}, {"text", "wrong type"}},
      {{"dynamicType", 3}, {"text", "no room"}},
      {{"dynamicId", "bad2"}, {"text", "no kind"}},
      {{"dynamicId", "bad3"}, {"dynamicType", 99}, {"text", "unknown kind"}},
      {{"dynamicId", "bad4"}, {"dynamicType", 3}, {"text", 42}},
      {{"dynamicId", "bad5"}, {"dynamicType", 3}, {"documents", "not a list"}, {"text", "x"}},
      {{"dynamicId", "bad6"}, {"dynamicType", 3}, {"documents", {{{"id", 7}}}}, {"text", "x"}},
  });
  for (const auto& e : odd_events) hub_.push_invocation("ReceiveInboxEvent", json::array({e}));
  hub_.send_raw(R"({"type":1,"target":"ReceiveComment","arguments":[null, 5, "text only"]})" +
                kRecordEnd);
  hub_.send_raw(R"({"type":1,"target":"ReceiveComment","arguments":"not a list"})" + kRecordEnd);

  // An event without text or attachments still reaches the engine (as an empty message).
  hub_.push_invocation("ReceiveInboxEvent",
                       json::array({{{"dynamicId", "empty"}, {"dynamicType", 3}}}));

  push_message("dm-ok", 3, "still there?");
  ASSERT_TRUE(wait_for_answers("dm-ok", 1));
  EXPECT_EQ(answers("dm-ok")[0].detail, "claude answered: still there?");
  EXPECT_TRUE(wait_for_answers("empty", 1));
  for (const char* room : {"bad1", "bad2", "bad3", "bad4", "bad5", "bad6"}) {
    EXPECT_TRUE(answers(room).empty()) << room;
  }
  EXPECT_EQ(hub_.connections(), 1u);
}

TEST_F(AnswerTest, FailingCommentDetailFallsBackToTheEventText) {
  connect(answer_config());
  const std::string id = store_message("dm1", 3, "stored text");
  fake_.script("/api/comment/" + id + "/TR", test::HttpReply::json(500, R"({"status":500})"));
  ASSERT_TRUE(process(event_json("dm1", 3, "event text", id)));
  ASSERT_EQ(answers("dm1").size(), 1u);
  EXPECT_EQ(answers("dm1")[0].detail, "claude answered: event text");

  // A detail that answers but is blank also leaves the event's text; the description is the
  // last resort.
  const std::string blank = store_message("dm2", 3, "   ");
  json ev = event_json("dm2", 3, "", blank);
  ev.erase("text");
  ev["description"] = "  from the description ";
  ASSERT_TRUE(process(ev));
  ASSERT_EQ(answers("dm2").size(), 1u);
  EXPECT_EQ(answers("dm2")[0].detail, "claude answered: from the description");
}

TEST_F(AnswerTest, StoredTextWinsOverTheEventText) {
  connect(answer_config());
  const std::string id = store_message("dm1", 3, "  the full stored text  ");
  ASSERT_TRUE(process(event_json("dm1", 3, "a cut preview", id)));
  ASSERT_EQ(answers("dm1").size(), 1u);
  EXPECT_EQ(answers("dm1")[0].detail, "claude answered: the full stored text");
}

TEST_F(AnswerTest, FailingReadMarkStillAnswers) {
  connect(answer_config());
  fake_.script("/api/comment/MarkAsRead", test::HttpReply::dropped());
  const std::string id = store_message("dm1", 3, "hello");
  ASSERT_TRUE(process(event_json("dm1", 3, "hello", id)));
  ASSERT_EQ(answers("dm1").size(), 1u);
  EXPECT_EQ(answers("dm1")[0].reply_to, id);
}

TEST_F(AnswerTest, FailedPostIsTheEventsErrorAndTheNextMessageIsAnswered) {
  connect(answer_config());
  // Refused for good (a 5xx or a lost connection would be tried again).
  fake_.script("/api/comment", test::HttpReply::json(400, R"({"status":400})"), 1);
  Status failed = process(event_json("dm1", 3, "first try"));
  EXPECT_FALSE(failed);
  EXPECT_TRUE(answers("dm1").empty());
  // Nothing was remembered from the failed run.
  EXPECT_TRUE(runtime_.block_on(bridge_->state().history->get()).rooms.empty());
  EXPECT_TRUE(runtime_.block_on(bridge_->state().recent_replies->get()).texts.empty());
  EXPECT_EQ(bridge_->state().execution_slots->available(), 3u);

  // The same failure through the hub ends only that event.
  fake_.script("/api/comment", test::HttpReply::json(400, R"({"status":400})"), 1);
  push_message("dm2", 3, "through the hub");
  std::this_thread::sleep_for(500ms);
  push_message("dm2", 3, "and again");
  ASSERT_TRUE(wait_for_answers("dm2", 1));
  EXPECT_EQ(answers("dm2")[0].detail, "claude answered: and again");
}

TEST_F(AnswerTest, BlankTokenDropsEventsBeforeAnyRequest) {
  connect(answer_config());
  AppConfig signed_out = shared_config();
  signed_out.token = "  ";
  SignalRBridge b(BridgeDeps{.config = std::make_shared<AsyncShared<AppConfig>>(signed_out),
                             .client = bridge_->state().client});
  const std::string id = store_message("dm1", 3, "hello");
  ASSERT_TRUE(process(event_json("dm1", 3, "hello", id), std::nullopt, b));
  EXPECT_TRUE(fake_.server().requests_to("/api/comment/" + id + "/TR").empty());
  EXPECT_TRUE(fake_.server().requests_to("/api/comment/MarkAsRead").empty());
  EXPECT_TRUE(answers("dm1").empty());
}

}  // namespace
}  // namespace vrr::bridge
