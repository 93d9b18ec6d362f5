/*
 * Checks how JSON text from the service becomes typed records: which member spellings count, what
 * may be absent or null, and which error a bad body gives. Most event tests go through a helper
 * that parses the text, keeps note of repeated members and then decodes, while one decodes a plain
 * value without that note. The envelope tests pass raw bodies straight to their decoders. Decoding
 * returns either a record or an error, so a test that needs the record asserts success before
 * reading through it.
 */
#include "vontari/models.hpp"

#include <gtest/gtest.h>

namespace vrr::vontari {
namespace {

// Parse and decode errors come back through the same Result, so callers see one kind of failure.
// The duplicates are passed beside the value because a parsed object holds one value per key and
// cannot show a repeat. The node gets a pointer to them, so doc has to live until decoding ends.
Result<SignalRInboxEvent> event_from_text(std::string_view text) {
  auto doc = parse_strict_json(text);
  if (!doc) return doc.error();
  return decode_inbox_event(JsonNode(doc->value, &doc->duplicates, ""));
}

TEST(InboxEvent, AcceptsEitherSpellingOfEachMember) {
  auto e = event_from_text(R"({"DynamicId":"r1","dynamicType":3,"Detail":"hi",
      "MessageId":"c9","UpdatedUser":{"Id":"u1","NickName":"uu"},"Documents":[{"Name":"a.txt"}],
      "unknown":[1,2]})");
  ASSERT_TRUE(e.ok()) << e.error().message();
  EXPECT_EQ(e->dynamic_id, "r1");
  EXPECT_EQ(e->dynamic_type, 3);
  EXPECT_EQ(e->text, "hi");
  // MessageId and CommentId name the same field, just as Detail and Text do.
  EXPECT_EQ(e->comment_id, "c9");
  EXPECT_EQ(e->updated_user->id, "u1");
  EXPECT_EQ(e->updated_user->nickname, "uu");
  ASSERT_EQ(e->documents->size(), 1u);
  EXPECT_EQ((*e->documents)[0].name, "a.txt");
  EXPECT_EQ((*e->documents)[0].size, 0);  // absent size
  // An absent mention list reads as empty; it is a plain list, not an optional one like documents.
  EXPECT_TRUE(e->mention_user_ids.empty());
}

TEST(InboxEvent, NullAndAbsentOptionalsAreNone) {
  auto e = event_from_text(R"({"text":null,"updatedUser":null,"documents":null})");
  ASSERT_TRUE(e.ok()) << e.error().message();
  EXPECT_FALSE(e->text);
  EXPECT_FALSE(e->updated_user);
  EXPECT_FALSE(e->documents);
}

// Repeats are judged by field, not by spelling, and a null still counts as an occurrence:
// messageId with a null CommentId is refused. Null is also refused for mentionUserIds and size,
// though other members accept it. 4294967296 is 2^32, too large for a 32-bit dynamicType.
TEST(InboxEvent, RefusesRepeatedAndWronglyTypedMembers) {
  struct Case {
    const char* json;
    const char* error;
  };
  const Case cases[] = {
      {R"({"Text":"a","Detail":"b"})", "duplicate field `text`"},
      {R"({"text":"a","text":"b"})", "duplicate field `text`"},
      {R"({"messageId":"a","CommentId":null})", "duplicate field `commentId`"},
      {R"({"updatedUser":{"id":"a","Id":"b"}})", "duplicate field `id`"},
      // A repeated member deep inside an array element is found at its own place.
      {R"({"documents":[{"id":"1"},{"name":"x","name":"y"}]})", "duplicate field `name`"},
      {R"({"MentionUserIds":null})", "invalid type for field `mentionUserIds`"},
      {R"({"mentionUserIds":["a",1]})", "invalid type for field `mentionUserIds`"},
      {R"({"dynamicType":"3"})", "invalid type for field `dynamicType`"},
      {R"({"dynamicType":4294967296})", "invalid type for field `dynamicType`"},
      {R"({"dynamicType":1.5})", "invalid type for field `dynamicType`"},
      {R"({"documents":[{"size":null}]})", "invalid type for field `size`"},
      {R"({"senderName":5})", "invalid type for field `senderName`"},
      {R"({"createdUser":"x"})", "invalid type for field `createdUser`"},
      {R"([1])", "invalid type: an array, expected struct SignalRInboxEvent"},
  };
  for (const Case& c : cases) {
    auto e = event_from_text(c.json);
    ASSERT_FALSE(e.ok()) << c.json;
    // Only a part of the message is compared, so text around it may change.
    EXPECT_NE(e.error().message().find(c.error), std::string::npos)
        << c.json << " -> " << e.error().message();
  }
  // Repeated unlisted members are ignored like every unlisted member.
  EXPECT_TRUE(event_from_text(R"({"extra":1,"extra":2})").ok());
}

// "Text" and "detail" are different keys, so both survive in a plain value and the clash is still
// visible. The same key written twice would not be, which is why text input carries its duplicates
// separately.
TEST(InboxEvent, PlainValueStillCatchesTwoSpellings) {
  EXPECT_FALSE(decode_inbox_event(Json::parse(R"({"Text":"a","detail":"b"})")).ok());
  auto e = decode_inbox_event(Json::parse(R"({"Detail":"only"})"));
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->text, "only");
}

TEST(InboxEvent, AuthorPrefersTheLastEditor) {
  auto e = event_from_text(R"({"UpdatedBy":"editor","SenderUserId":"sender","createdBy":"c"})");
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->get_author_id(), "editor");

  // An updatedUser without an id does not stop the search; the sender comes next, ahead of the
  // creator.
  e = event_from_text(R"({"updatedUser":{"name":null},"senderUserId":"s","createdBy":"c"})");
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->get_author_id(), "s");

  e = event_from_text(R"({"createdUser":{"id":"c1"}})");
  EXPECT_EQ(e->get_author_id(), "c1");
  EXPECT_FALSE(event_from_text("{}")->get_author_id());

  // The id and the name are searched separately. This event has an updated user with no name, so
  // the name comes from the creator.
  e = event_from_text(R"({"UpdatedUser":{"id":"u"},"CreatedUser":{"name":"Creator"}})");
  EXPECT_EQ(e->get_author_name(), "Creator");
  // For names the sender outranks the updated user, unlike the order used for ids.
  e = event_from_text(R"({"senderName":"S","UpdatedUser":{"name":"U"}})");
  EXPECT_EQ(e->get_author_name(), "S");
}

// The item may be missing from the envelope, but an item that is present must have a string id;
// null does not satisfy that.
TEST(TaskEnvelope, RequiresTaskIdAndAllowsMissingItem) {
  auto missing = decode_task_envelope(R"({"item":{"title":"t"}})");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "missing field `id`");

  auto null_id = decode_task_envelope(R"({"item":{"id":null}})");
  EXPECT_FALSE(null_id.ok());

  auto no_item = decode_task_envelope(R"({"status":200,"message":"ok"})");
  ASSERT_TRUE(no_item.ok());
  EXPECT_FALSE(no_item->item);
  EXPECT_EQ(no_item->status, 200);

  // The envelope's own members have one spelling only and must not repeat either.
  EXPECT_EQ(decode_task_envelope(R"({"item":null,"item":{"id":"1"}})").error().message(),
            "duplicate field `item`");
  EXPECT_FALSE(decode_task_envelope("not json").ok());
  EXPECT_FALSE(decode_task_envelope(R"({"item":[]})").ok());
}

// Labels match on the whole name, so "cl" does not find "cli". Entries without a name or id are
// passed over.
TEST(TaskItem, LabelsIgnoreCaseAssigneesDoNot) {
  auto env = decode_task_envelope(R"({"item":{"id":"t1","labels":[{"name":"cli"},{"color":"red"}],
      "users":[{"Id":"ABC"},{"name":"no id"}]}})");
  ASSERT_TRUE(env.ok()) << env.error().message();
  const TaskItem& t = *env->item;
  EXPECT_TRUE(t.has_label("CLI"));
  EXPECT_FALSE(t.has_label("cl"));
  EXPECT_TRUE(t.is_assigned_to("ABC"));
  EXPECT_FALSE(t.is_assigned_to("abc"));
  // A default task has neither labels nor users, and both questions must answer false without
  // touching absent lists.
  const TaskItem bare;
  EXPECT_FALSE(bare.has_label("cli"));
  EXPECT_FALSE(bare.is_assigned_to("ABC"));
}

TEST(CommentEnvelope, ReadsDocumentsAndMentions) {
  auto env = decode_comment_envelope(R"({"item":{"Id":"c1","Detail":"hello","CreatedBy":"u1",
      "documents":[{"id":"f1","name":"a.png","Extension":".png","Size":42}],
      "MentionUserIds":["u2"]}})");
  ASSERT_TRUE(env.ok()) << env.error().message();
  const CommentDetail& c = *env->item;
  EXPECT_EQ(c.id, "c1");
  EXPECT_EQ(c.detail, "hello");
  EXPECT_EQ(c.created_by, "u1");
  EXPECT_EQ((*c.documents)[0].size, 42);
  EXPECT_EQ((*c.documents)[0].extension, ".png");
  EXPECT_EQ(c.mention_user_ids, std::vector<std::string>{"u2"});

  // An absent mention list is fine, but an explicit null is an error, as for inbox events.
  EXPECT_FALSE(decode_comment_envelope(R"({"item":{"mentionUserIds":null}})").ok());
  EXPECT_FALSE(decode_comment_envelope(R"({"item":{"documents":[{"size":"1"}]}})").ok());
}

// These members have a single spelling. "Name" is therefore an unknown member and is ignored, not
// refused, which leaves name empty.
TEST(LoginEnvelope, ReadsExactNames) {
  auto env = decode_login_envelope(
      R"({"status":1,"item":{"token":"t","refreshToken":"r","id":"u","email":null,"Name":"x"}})");
  ASSERT_TRUE(env.ok()) << env.error().message();
  EXPECT_EQ(env->item->token, "t");
  EXPECT_EQ(env->item->refresh_token, "r");
  EXPECT_FALSE(env->item->email);
  EXPECT_FALSE(env->item->name);  // "Name" is not a spelling of this record
  EXPECT_FALSE(decode_login_envelope(R"({"status":"ok"})").ok());
}

}  // namespace
}  // namespace vrr::vontari
