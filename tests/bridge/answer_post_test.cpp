// Posting the answer through the service's passing troubles: a post the service did not take
// (a 5xx, no connection) is made again, a session the service ended is renewed first, and a
// post that may have been taken is not repeated.

#include "answer_fixture.hpp"

namespace vrr::bridge {
namespace {

TEST_F(AnswerTest, AnswerTheServiceDidNotTakeIsPostedAgain) {
  AppConfig cfg = answer_config();
  cfg.auto_approve_shell = true;
  connect(cfg);
  fake_.script("/api/comment", test::HttpReply::json(500, R"({"status":500})"), 2);
  const std::string id = store_message("dm1", 3, "$ echo still here");
  ASSERT_TRUE(process(event_json("dm1", 3, "$ echo still here", id)));
  const auto a = answers("dm1");
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].detail, "still here");
  EXPECT_EQ(a[0].reply_to, id);
  EXPECT_EQ(fake_.arrivals("/api/comment").size(), 3u);

  // A chat command's reply the same way.
  fake_.script("/api/comment", test::HttpReply::json(503, "{}"), 1);
  const std::string id2 = store_message("dm1", 3, "/lang");
  ASSERT_TRUE(process(event_json("dm1", 3, "/lang", id2)));
  ASSERT_EQ(answers("dm1").size(), 2u);
  EXPECT_EQ(answers("dm1")[1].reply_to, id2);
}

TEST_F(AnswerTest, SessionTheServiceEndedIsRenewedBeforeTheAnswerIsPostedAgain) {
  AppConfig cfg = answer_config();
  cfg.auto_approve_shell = true;
  connect(cfg);
  const std::size_t tokens = fake_.issued_tokens().size();
  // The token still looks valid for an hour, but the service no longer takes it.
  fake_.expire_tokens();
  const std::string id = store_message("dm1", 3, "$ echo renewed");
  ASSERT_TRUE(process(event_json("dm1", 3, "$ echo renewed", id)));
  const auto a = answers("dm1");
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].detail, "renewed");
  EXPECT_GT(fake_.issued_tokens().size(), tokens);
  EXPECT_EQ(runtime_.block_on(shared_->get()).token, fake_.issued_tokens().back());
}

TEST_F(AnswerTest, PostThatMayHaveBeenTakenIsNotRepeated) {
  AppConfig cfg = answer_config();
  cfg.auto_approve_shell = true;
  connect(cfg);
  // The request went out and the connection closed without an answer.
  fake_.script("/api/comment", test::HttpReply::dropped(), 1);
  const std::string id = store_message("dm1", 3, "$ echo once");
  EXPECT_FALSE(process(event_json("dm1", 3, "$ echo once", id)));
  EXPECT_EQ(fake_.arrivals("/api/comment").size(), 1u);
  // Refused for another reason (400): not repeated either.
  fake_.script("/api/comment", test::HttpReply::json(400, "{}"), 1);
  const std::string id2 = store_message("dm2", 3, "$ echo bad");
  EXPECT_FALSE(process(event_json("dm2", 3, "$ echo bad", id2)));
  EXPECT_EQ(fake_.arrivals("/api/comment").size(), 2u);
}

}  // namespace
}  // namespace vrr::bridge
