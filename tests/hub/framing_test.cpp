#include "hub/framing.hpp"

#include <gtest/gtest.h>

namespace vrr::hub {
namespace {

const std::string kRS(1, kRecordSeparator);

TEST(HubFrames, FixedFramesAreByteExact) {
  EXPECT_EQ(handshake_frame(), R"({"protocol":"json","version":1})" + kRS);
  EXPECT_EQ(handshake_frame().size(), 32u);
  EXPECT_EQ(ping_frame(), R"({"type":6})" + kRS);
  EXPECT_EQ(ping_frame().size(), 11u);
  EXPECT_EQ(typing_frame("room-1", "u\"1", "Ayşe"),
            R"({"arguments":["room-1","u\"1","Ayşe"],"target":"Typing","type":1})" + kRS);
}

TEST(HubFrames, SplitAtEveryRecordSeparatorTrimmingAndDroppingEmptyParts) {
  const std::string text = "{}" + kRS + " {\"type\":6} \n" + kRS + kRS + "  " + kRS + "tail";
  auto parts = split_records(text);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0], "{}");
  EXPECT_EQ(parts[1], "{\"type\":6}");
  EXPECT_EQ(parts[2], "tail");
  EXPECT_TRUE(split_records("").empty());
  EXPECT_TRUE(split_records(kRS + kRS).empty());
}

TEST(HubFrames, HandshakeAnswer) {
  EXPECT_TRUE(is_handshake_answer("{}"));
  EXPECT_TRUE(is_handshake_answer(R"({"error":"Requested protocol 'json' is not available."})"));
  EXPECT_FALSE(is_handshake_answer(R"({"type":6})"));
}

TEST(HubFrames, DecodeMessage) {
  auto m = decode_message(
      R"({"type":1,"invocationId":"7","target":"ReceiveMessage","arguments":["a",{"x":1}]})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->type, 1);
  EXPECT_EQ(m->target, "ReceiveMessage");
  ASSERT_TRUE(m->arguments);
  EXPECT_EQ(m->arguments->size(), 2u);

  auto ping = decode_message(R"({"type":6})");
  ASSERT_TRUE(ping);
  EXPECT_FALSE(ping->target);
  EXPECT_FALSE(ping->arguments);

  for (const char* bad :
       {"not json", "[1]", R"({"target":"x"})", R"({"type":"1"})", R"({"type":4294967296})",
        R"({"type":1,"target":5})", R"({"type":1,"arguments":{}})", R"({"type":1.5})"}) {
    EXPECT_FALSE(decode_message(bad)) << bad;
  }
}

TEST(HubFrames, InboxTargetsAreExact) {
  for (const char* t : {"ReceiveComment", "ReceiveMessage", "ReceiveInboxSync", "SendNotification",
                        "ReceiveInboxEvent"}) {
    EXPECT_TRUE(is_inbox_target(t)) << t;
  }
  EXPECT_FALSE(is_inbox_target("receivemessage"));
  EXPECT_FALSE(is_inbox_target("Typing"));
}

TEST(HubFrames, FirstEventArgumentAndFirstStringArgument) {
  using nlohmann::json;
  auto inv = extract_inbox_event({json("someone"), json({{"dynamicId", "r1"}, {"text", "hi"}}),
                                  json("later"), json({{"dynamicId", "r2"}})});
  ASSERT_TRUE(inv);
  EXPECT_EQ(inv->event.dynamic_id, "r1");
  EXPECT_EQ(inv->event.text, "hi");
  EXPECT_EQ(inv->extra_text, "someone");

  // An object without any of the four members is not an event; the next one is.
  inv = extract_inbox_event({json({{"title", "t"}}), json({{"commentId", "c9"}})});
  ASSERT_TRUE(inv);
  EXPECT_EQ(inv->event.comment_id, "c9");
  EXPECT_FALSE(inv->extra_text);

  EXPECT_FALSE(extract_inbox_event({json("only text"), json({{"title", "t"}}), json(5)}));
  EXPECT_FALSE(extract_inbox_event({}));
}

TEST(HubAddress, SchemesAndTrailingSlashes) {
  EXPECT_EQ(hub_url("https://api.example.test/", "tok.en"),
            "wss://api.example.test/inboxhub?access_token=tok.en");
  EXPECT_EQ(hub_url("http://127.0.0.1:5080//", "t"), "ws://127.0.0.1:5080/inboxhub?access_token=t");
  EXPECT_EQ(hub_base_url("https://api.example.test/v1/"), "wss://api.example.test/v1");
}

}  // namespace
}  // namespace vrr::hub
