// The REST operations: request shapes, results and error texts, against the fake service.

#include "client_fixture.hpp"

#include <nlohmann/json.hpp>

#include <functional>

namespace vrr::vontari {
namespace {

using test::HttpReply;
using Fields = std::vector<std::pair<std::string, std::string>>;

// Going online takes two requests, the status form and then a heartbeat for the user; going
// offline takes one. The assistant's own heartbeat is a separate call with its own form.
TEST_F(ClientTest, PresenceAndHeartbeats) {
  VontariClient client = signed_in_client();
  client.set_token(fake_.issue_token(assistant_.id));  // user id comes from the token
  ASSERT_TRUE(run(client.set_online_status(true)).ok());
  auto log = fake_.server().requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].path, "/api/User/OnlineOpen");
  EXPECT_EQ(log[0].form(), (Fields{{"Online", "1"}, {"LanguageCode", "TR"}}));
  EXPECT_EQ(log[1].method, "POST");
  EXPECT_EQ(log[1].path, "/api/User/LastOnlineTimeUpdate/TR");
  EXPECT_EQ(log[1].query, "curentUserId=" + assistant_.id);
  EXPECT_TRUE(log[1].body.empty());
  EXPECT_EQ(fake_.online_state(assistant_.id), true);

  fake_.server().clear_requests();
  ASSERT_TRUE(run(client.set_online_status(false)).ok());
  EXPECT_EQ(fake_.server().request_count(), 1u);  // no heartbeat when going offline
  EXPECT_EQ(fake_.online_state(assistant_.id), false);

  ASSERT_TRUE(run(client.heartbeat_assistant("claude-code")).ok());
  // The device id and name come from VONTARI_DEVICE_ID and COMPUTERNAME, which the fixture sets
  // before the client is built, so these values don't depend on the machine.
  EXPECT_EQ(fake_.server().last_request()->form(), (Fields{{"DeviceId", "dev-test-1"},
                                                           {"DeviceName", "test-host"},
                                                           {"ActiveProvider", "claude-code"}}));

  // Only a transport failure counts; the answer itself is not read.
  fake_.script("/api/User/OnlineOpen", HttpReply::text(500, "x"), 1);
  EXPECT_TRUE(run(client.set_online_status(true)).ok());
  fake_.script("/api/User/LastOnlineTimeUpdate/TR", HttpReply::dropped(), 1);
  EXPECT_TRUE(run(client.set_online_status(true)).ok());  // heartbeat error ignored
  fake_.script("/api/Assistant/Heartbeat", HttpReply::dropped(), 1);
  // Unlike the heartbeat sent after going online, this one is the whole operation, so its dropped
  // connection reaches the caller.
  EXPECT_FALSE(run(client.heartbeat_assistant("shell")).ok());
}

// Type 2 posts carry mentions and files under indexed names; type 3 marks a direct message, where
// mentions are left out even if the caller passes them.
TEST_F(ClientTest, RoomCommentsCarryMentionsAndFilesExceptInDirectMessages) {
  VontariClient client = signed_in_client();
  auto id = run(client.add_room_comment("room-1", "Merhaba & hi", 2, std::string("c-0"),
                                        std::vector<std::string>{"u1", "u2"},
                                        std::vector<std::string>{"f1"}));
  ASSERT_TRUE(id.ok()) << id.error().full_text();
  ASSERT_TRUE(id->has_value());
  auto req = fake_.server().last_request();
  EXPECT_EQ(req->path, "/api/comment");
  EXPECT_EQ(req->form(), (Fields{{"DynamicId", "room-1"},
                                 {"DynamicType", "2"},
                                 {"Detail", "Merhaba & hi"},
                                 {"LanguageCode", "TR"},
                                 {"CommentType", "4"},
                                 {"ReplyToId", "c-0"},
                                 {"MentionUserIds[0]", "u1"},
                                 {"MentionUserIds[1]", "u2"},
                                 {"PackageFiles[0]", "f1"}}));
  // `id` is a result holding an optional, hence the two dereferences; the assertions above make
  // sure that both hold a value. The fake must have stored the comment under the id the client
  // returned.
  EXPECT_EQ(fake_.comments_in("room-1").at(0).id, **id);

  ASSERT_TRUE(
      run(client.add_room_comment("dm", "x", 3, std::nullopt, std::vector<std::string>{"u1"}))
          .ok());
  EXPECT_FALSE(fake_.server().last_request()->form_field("MentionUserIds[0]"));
}

// Both ends of a conversation must arrive at the same room id, so the two user ids are trimmed,
// put in order and joined with a hyphen. Here " a1 " and "b7" give "a1-b7".
TEST_F(ClientTest, DirectMessagesGoToTheSortedPairRoom) {
  AppConfig c = config();
  // The configured id wins over the one in the token: the token below belongs to the assistant,
  // yet the room is built with b7.
  c.user_id = "b7";
  VontariClient client(c);
  client.set_token(fake_.issue_token(assistant_.id));
  ASSERT_TRUE(run(client.add_dm_comment(" a1 ", "hey", std::string("r9"))).ok());
  auto form = fake_.server().last_request()->form();
  EXPECT_EQ(form, (Fields{{"DynamicId", "a1-b7"},
                          {"DynamicType", "3"},
                          {"Detail", "hey"},
                          {"LanguageCode", "TR"},
                          {"CommentType", "4"},
                          {"ReplyToId", "r9"}}));

  VontariClient unknown(config());
  // The only claim is `exp`, so neither the config nor the token gives a user id. The empty id
  // sorts first and the room becomes "-a1"; the message is still sent.
  unknown.set_token(test::FakeVontariService::make_jwt({{"exp", 4102444800}}));
  fake_.script("/api/comment", HttpReply::json(R"({"item":{"Id":"c-big"}})"), 1);
  auto id = run(unknown.add_dm_comment("a1", "hey"));
  EXPECT_EQ(fake_.server().last_request()->form_field("DynamicId"), "-a1");
  EXPECT_EQ(*id, "c-big");
}

// A 200 means the comment was posted, so an id that can't be read gives an empty optional and not
// an error. In the first case `id` is found but is a number, and the search ends there without
// trying `Id`.
TEST_F(ClientTest, CommentResultIdRules) {
  VontariClient client = signed_in_client();
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {R"({"item":{"id":5,"Id":"x"}})", std::nullopt},
      {R"({"item":{"Id":"x"}})", "x"},
      {"plain text", std::nullopt},
      {R"({"item":null})", std::nullopt},
  };
  for (const auto& [body, expected] : cases) {
    fake_.script("/api/comment", HttpReply::text(200, body), 1);
    auto id = run(client.add_room_comment("r", "t", 1));
    ASSERT_TRUE(id.ok()) << body;
    EXPECT_EQ(*id, expected) << body;
  }
}

TEST_F(ClientTest, ReadingCommentsAndTasks) {
  VontariClient client = signed_in_client();
  std::string file = fake_.add_file("a.png", "PNG");
  test::FakeComment posted;
  posted.detail = "hello";
  posted.created_by = "u1";
  posted.file_ids = {file};
  posted.mention_user_ids = {assistant_.id};
  std::string id = fake_.add_comment(posted);

  auto detail = run(client.get_comment(id));
  ASSERT_TRUE(detail.ok()) << detail.error().full_text();
  EXPECT_EQ(fake_.server().last_request()->path, "/api/comment/" + id + "/TR");
  EXPECT_EQ(detail->detail, "hello");
  EXPECT_EQ(detail->created_by, "u1");
  ASSERT_EQ(detail->documents->size(), 1u);
  EXPECT_EQ((*detail->documents)[0].size, 3);
  EXPECT_EQ(detail->mention_user_ids, std::vector<std::string>{assistant_.id});

  // The extra braces make `labels` and `users` arrays that hold one object each.
  fake_.add_task({{"id", "t1"},
                  {"jobTitle", "Fix it"},
                  {"labels", {{{"name", "CLI"}}}},
                  {"users", {{{"id", assistant_.id}}}}});
  auto task = run(client.get_task("t1"));
  ASSERT_TRUE(task.ok()) << task.error().full_text();
  EXPECT_EQ(fake_.server().last_request()->path, "/api/ToDoJob/Job/t1/TR");
  // The stored label is "CLI", so the match ignores case.
  EXPECT_TRUE(task->has_label("cli"));
  EXPECT_TRUE(task->is_assigned_to(assistant_.id));
}

// An id is percent-encoded before it goes into the path, so its slashes, `?` and `#` can't start a
// new segment, a query or a fragment. The dots of ".." are encoded too, because a bare dot segment
// could be resolved away and move the path up.
TEST_F(ClientTest, IdsFromEventsStayOneSegmentOfThePath) {
  VontariClient client = signed_in_client();
  struct Case {
    std::string id;
    std::string comment_target;
    std::string task_target;
  } cases[] = {
      {"../../User/MyProfile", "/api/comment/..%2F..%2FUser%2FMyProfile/TR",
       "/api/ToDoJob/Job/..%2F..%2FUser%2FMyProfile/TR"},
      {"..", "/api/comment/%2E%2E/TR", "/api/ToDoJob/Job/%2E%2E/TR"},
      {"a/b?c#d", "/api/comment/a%2Fb%3Fc%23d/TR", "/api/ToDoJob/Job/a%2Fb%3Fc%23d/TR"},
  };
  for (const auto& c : cases) {
    (void)run(client.get_comment(c.id));
    // `target` is compared because it still shows the escapes. The results are dropped, since only
    // the request matters here and not whether the fake knows the id.
    EXPECT_EQ(fake_.server().last_request()->target, c.comment_target) << c.id;
    (void)run(client.get_task(c.id));
    EXPECT_EQ(fake_.server().last_request()->target, c.task_target) << c.id;
  }
}

TEST_F(ClientTest, ReadMarksAndReactions) {
  VontariClient client = signed_in_client();
  fake_.script("/api/comment/MarkAsRead", HttpReply::json(R"({"item":["5",6,"7"]})"), 1);
  auto marked = run(client.mark_as_read("room", 2, {"5", "6", "7"}));
  ASSERT_TRUE(marked.ok());
  // The number 6 in the answer is skipped, not converted, so just "5" and "7" come back though
  // three ids were sent.
  EXPECT_EQ(*marked, (std::vector<std::string>{"5", "7"}));
  EXPECT_EQ(fake_.server().last_request()->form(), (Fields{{"DynamicId", "room"},
                                                           {"DynamicType", "2"},
                                                           {"MessageIds[0]", "5"},
                                                           {"MessageIds[1]", "6"},
                                                           {"MessageIds[2]", "7"}}));
  // With no message ids just `DynamicId` and `DynamicType` are left in the form. The plain-text
  // answer is not an error either: it reads as an empty list.
  fake_.script("/api/comment/MarkAsRead", HttpReply::text(200, "ok"), 1);
  EXPECT_TRUE(run(client.mark_as_read("room", 2, {}))->empty());
  EXPECT_EQ(fake_.server().last_request()->form().size(), 2u);

  ASSERT_TRUE(run(client.toggle_reaction("m1", "👍")).ok());
  EXPECT_EQ(fake_.server().last_request()->form(), (Fields{{"MessageId", "m1"}, {"Emoji", "👍"}}));
  EXPECT_EQ(fake_.reactions().at(0).emoji, "👍");
}

// Twelve tasks fit under the `Take` of 15, so the whole list comes back and its order can be
// checked at both ends.
TEST_F(ClientTest, OpenTasksAsksForFifteenOfTheUsersTasks) {
  AppConfig c = config();
  c.user_id = assistant_.id;
  VontariClient client(c);
  client.set_token(fake_.issue_token(assistant_.id));
  for (int i = 1; i <= 12; ++i) {
    fake_.add_task({{"id", "t" + std::to_string(i)},
                    {"jobTitle", "Task " + std::to_string(i)},
                    {"status", 0},
                    {"deadLine", "2025-03-01T09:00:00"},
                    {"users", {{{"id", assistant_.id}}}}});
  }
  auto tasks = run(client.get_open_tasks(Lang::En));
  ASSERT_TRUE(tasks.ok()) << tasks.error().full_text();
  EXPECT_EQ(fake_.server().last_request()->form(), (Fields{{"Skip", "0"},
                                                           {"Take", "15"},
                                                           {"Status", "0"},
                                                           {"LanguageCode", "EN"},
                                                           {"AssignedUserId", assistant_.id}}));
  ASSERT_EQ(tasks->size(), 12u);
  EXPECT_EQ((*tasks)[0].title, "Task 1");
  EXPECT_EQ((*tasks)[0].deadline, "2025-03-01T09:00:00");
  EXPECT_EQ((*tasks)[11].title, "Task 12");
}

// Every operation's texts for a refused answer, a broken connection and a bad body.
TEST_F(ClientTest, OperationFailureTexts) {
  VontariClient client = signed_in_client();
  using Op = std::function<Status()>;
  // Turns an operation with a value into a plain status, so that operations with different result
  // types fit in one table. `toggle_reaction` already gives a status and needs no wrapping.
  auto status_of = [this](auto task) -> Status {
    auto r = run(std::move(task));
    if (!r.ok()) return std::move(r).error();
    return {};
  };
  struct Case {
    std::string path;
    Op op;
    std::string refused;  // after a 500 with body "boom"
    std::string dropped;
  };
  // The lambdas build a new task on each call, because a task is moved into `run` and used once,
  // while each row runs twice. They hold `client` by reference, so it must outlive the table.
  const std::vector<Case> cases = {
      {"/api/comment", [&] { return status_of(client.add_room_comment("r", "t", 1)); },
       "AddRoomComment failed (500 Internal Server Error): boom", "Failed to post comment"},
      {"/api/comment/c1/TR", [&] { return status_of(client.get_comment("c1")); },
       "Fetch comment failed (500 Internal Server Error): boom", "Failed to fetch comment detail"},
      {"/api/comment/MarkAsRead", [&] { return status_of(client.mark_as_read("r", 1, {"m"})); },
       "MarkAsRead failed (500 Internal Server Error): boom", "Failed to mark as read"},
      {"/api/comment/ToggleReaction", [&] { return run(client.toggle_reaction("m", "x")); },
       "ToggleReaction failed (500 Internal Server Error): boom", "Failed to toggle reaction"},
      {"/api/ToDoJob/Job/t1/TR", [&] { return status_of(client.get_task("t1")); },
       "Fetch task failed (500 Internal Server Error): boom", "Failed to fetch task"},
      {"/api/ToDoJob/MultipleGet", [&] { return status_of(client.get_open_tasks(Lang::Tr)); },
       "Tasks summary request failed (500 Internal Server Error)",
       "Failed to fetch tasks for summary"},
  };
  // The task list is the one row whose refused text leaves out the body "boom".
  for (const Case& c : cases) {
    fake_.script(c.path, HttpReply::text(500, "boom"), 1);
    Status refused = c.op();
    ASSERT_FALSE(refused.ok()) << c.path;
    EXPECT_EQ(refused.error().message(), c.refused);
    fake_.script(c.path, HttpReply::dropped(), 1);
    Status dropped = c.op();
    ASSERT_FALSE(dropped.ok()) << c.path;
    EXPECT_EQ(dropped.error().message(), c.dropped);
    EXPECT_NE(dropped.error().cause(), nullptr);  // the transport error stays as the cause
  }

  // A null where a list is expected and the same member in two spellings both count as invalid
  // JSON. A body that is readable but has no `item` gets its own text.
  const std::pair<const char*, const char*> comment_bodies[] = {
      {"<html>", "Invalid comment JSON"},
      {R"({"item":{"mentionUserIds":null}})", "Invalid comment JSON"},
      {R"({"item":{"Detail":"a","detail":"b"}})", "Invalid comment JSON"},
      {R"({"status":200})", "Comment not found in response"},
  };
  for (const auto& [body, error] : comment_bodies) {
    fake_.script("/api/comment/c1/TR", HttpReply::text(200, body), 1);
    EXPECT_EQ(run(client.get_comment("c1")).error().message(), error) << body;
  }
  // A top-level array, a missing id and a status given as text are decoding errors; a null `item`
  // is a task not found.
  const std::pair<const char*, const char*> task_bodies[] = {
      {"[]", "Invalid task JSON"},
      {R"({"item":{"title":"no id"}})", "Invalid task JSON"},
      {R"({"item":{"id":"t1","status":"open"}})", "Invalid task JSON"},
      {R"({"item":null})", "Task not found in response"},
  };
  for (const auto& [body, error] : task_bodies) {
    fake_.script("/api/ToDoJob/Job/t1/TR", HttpReply::text(200, body), 1);
    auto task = run(client.get_task("t1"));
    EXPECT_EQ(task.error().message(), error) << body;
  }
  // The decoding error names the member.
  fake_.script("/api/ToDoJob/Job/t1/TR", HttpReply::json(R"({"item":{"title":"x"}})"), 1);
  EXPECT_EQ(run(client.get_task("t1")).error().cause()->message(), "missing field `id`");
}

// The task list is lenient where `get_task` is strict: a 200 with text that isn't JSON, or with an
// `item` that isn't an array, counts as no tasks.
TEST_F(ClientTest, NoOpenTasksFromNothingAndFromBrokenAnswers) {
  VontariClient client = signed_in_client();
  for (const char* body : {R"({"item":[]})", "oops", R"({"item":"x"})"}) {
    fake_.script("/api/ToDoJob/MultipleGet", HttpReply::text(200, body), 1);
    auto tasks = run(client.get_open_tasks(Lang::Tr));
    ASSERT_TRUE(tasks.ok()) << body;
    EXPECT_TRUE(tasks->empty()) << body;
  }
  // An unknown user id is sent as an empty field.
  VontariClient anonymous(config());
  std::string token = test::FakeVontariService::make_jwt({{"exp", 4102444800}});
  // The fake has to accept this token, but the client must find no user id in it. Registering it
  // ties it to the assistant on the fake's side only.
  fake_.register_token(token, assistant_.id);
  anonymous.set_token(token);
  ASSERT_TRUE(run(anonymous.get_open_tasks(Lang::En)).ok());
  EXPECT_EQ(fake_.server().last_request()->form_field("AssignedUserId"), "");
}

}  // namespace
}  // namespace vrr::vontari
