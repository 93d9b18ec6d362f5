// The request reader fed piece by piece, as reads deliver bytes: where the header block ends,
// how Content-Length decides the body, the 256 KiB cap, and what counts as no request at all.

#include "web/request_reader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vrr::web {
namespace {

// One progress entry for each piece fed; request is empty when finish() finds no usable request.
struct Fed {
  std::vector<RequestReader::Progress> progress;
  std::optional<HttpRequest> request;
};

// Stops at the first Complete, so the length of progress tells how many pieces were needed.
// finish() is called either way, which lets a test see what becomes of incomplete input.
Fed feed_all(const std::vector<std::string>& chunks) {
  RequestReader r;
  Fed out;
  for (const auto& c : chunks) {
    out.progress.push_back(r.feed(c));
    if (out.progress.back() == RequestReader::Progress::Complete) break;
  }
  out.request = r.finish();
  return out;
}

TEST(RequestReader, StopsOnceTheAnnouncedBodyHasArrivedEvenAcrossPieces) {
  // The first cut falls inside the header name and the second inside the body. Five body bytes
  // come with the second piece and six with the third, which makes the announced 11.
  auto fed = feed_all(
      {"POST /api/test HTTP/1.1\r\nHost: x\r\nContent-Le", "ngth: 11\r\n\r\n{\"a\":", "\"bcd\"}"});
  ASSERT_EQ(fed.progress.size(), 3u);
  EXPECT_EQ(fed.progress[0], RequestReader::Progress::NeedMore);
  EXPECT_EQ(fed.progress[1], RequestReader::Progress::NeedMore);
  EXPECT_EQ(fed.progress[2], RequestReader::Progress::Complete);
  ASSERT_TRUE(fed.request);
  EXPECT_EQ(fed.request->method, "POST");
  EXPECT_EQ(fed.request->path, "/api/test");
  EXPECT_EQ(fed.request->body, "{\"a\":\"bcd\"}");
}

TEST(RequestReader, TheHeadsEndIsFoundWhereverTheReadsCutIt) {
  const std::string head = "GET /a?b=1 HTTP/1.1\r\nHost: x\r\n\r\n";
  // Two reads cut at every place, then one byte per read: the end is seen at its last byte.
  for (std::size_t cut = 0; cut <= head.size(); ++cut) {
    auto fed = feed_all({head.substr(0, cut), head.substr(cut)});
    ASSERT_EQ(fed.progress.back(), RequestReader::Progress::Complete) << cut;
    // When cut equals the length, the first piece is already the whole head and feed_all() stops
    // after it. With cut 0 the first piece is empty and must give NeedMore, so two entries remain.
    EXPECT_EQ(fed.progress.size(), cut == head.size() ? 1u : 2u) << cut;
    ASSERT_TRUE(fed.request) << cut;
    EXPECT_EQ(fed.request->target, "/a?b=1") << cut;
  }
  std::vector<std::string> bytes;
  for (char c : head) bytes.emplace_back(1, c);
  auto fed = feed_all(bytes);
  // As many entries as bytes means that Complete was not reported before the final byte.
  EXPECT_EQ(fed.progress.size(), head.size());
  EXPECT_EQ(fed.progress.back(), RequestReader::Progress::Complete);
  ASSERT_TRUE(fed.request);
  EXPECT_EQ(fed.request->headers.size(), 1u);
}

TEST(RequestReader, ContentLengthRules) {
  struct Case {
    const char* name;
    std::string headers;
    std::string body_sent;
    std::string body_expected;
    // False only for the case whose body is shorter than announced: feed() wants more, yet
    // finish() still hands out the three bytes that came.
    bool complete_at_once;
  };
  // A length that cannot be used counts as zero and does not refuse the request. Bytes beyond the
  // length are dropped: length 3 with "abcdef" leaves "abc".
  const std::vector<Case> cases = {
      {"no length means no body", "", "ignored", "", true},
      {"not a number counts as 0", "Content-Length: ten\r\n", "abc", "", true},
      {"negative counts as 0", "Content-Length: -5\r\n", "abc", "", true},
      {"overflow counts as 0", "Content-Length: 99999999999999999999999\r\n", "abc", "", true},
      {"trimmed and case-insensitive", "content-LENGTH:   3  \r\n", "abcdef", "abc", true},
      {"a later line overrides", "Content-Length: 1\r\nContent-Length: 4\r\n", "abcdef", "abcd",
       true},
      {"shorter body than announced waits", "Content-Length: 10\r\n", "abc", "abc", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RequestReader r;
    // Head and body go in with a single feed(), so the length rule alone decides between Complete
    // and NeedMore.
    auto p = r.feed("POST /x HTTP/1.1\r\n" + c.headers + "\r\n" + c.body_sent);
    EXPECT_EQ(p == RequestReader::Progress::Complete, c.complete_at_once);
    auto req = r.finish();
    ASSERT_TRUE(req);
    EXPECT_EQ(req->body, c.body_expected);
  }
}

TEST(RequestReader, NoReplyWithoutHeaderEndOrRequestLine) {
  // The first three lack the CR LF CR LF that ends a header block. The last two have it, but their
  // first line yields no method with a target.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"nothing", ""},
      {"header block never ends", "GET / HTTP/1.1\r\nHost: a\r\n"},
      {"bare LF does not end it", "GET / HTTP/1.1\n\n"},
      {"method only", "GET\r\n\r\n"},
      {"blank request line", "   \r\nHost: a\r\n\r\n"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    RequestReader r;
    // The progress value is ignored on purpose; whether there is a request is for finish() to say.
    r.feed(bytes);
    EXPECT_FALSE(r.finish());
  }
}

TEST(RequestReader, CapsTheBufferAt256KiB) {
  // With a header block: what arrived is used, the body cut short.
  RequestReader with_header;
  // The announced 1,000,000 bytes are more than the 256 KiB cap (262,144), so the loop below can
  // end only through the cap and not through a finished body.
  std::string head = "POST /api/test HTTP/1.1\r\nContent-Length: 1000000\r\n\r\n";
  EXPECT_EQ(with_header.feed(head), RequestReader::Progress::NeedMore);
  std::string chunk(RequestReader::kReadChunk, 'x');
  RequestReader::Progress p = RequestReader::Progress::NeedMore;
  std::size_t fed = head.size();
  while (p == RequestReader::Progress::NeedMore) {
    p = with_header.feed(chunk);
    fed += chunk.size();
  }
  EXPECT_GT(fed, RequestReader::kMaxBuffer);
  // The cap is noticed on the piece that crosses it, so the overshoot is at most one piece. That
  // piece is kept whole, as the body size below shows.
  EXPECT_LE(fed, RequestReader::kMaxBuffer + chunk.size());
  auto req = with_header.finish();
  ASSERT_TRUE(req);
  EXPECT_EQ(req->body.size(), fed - head.size());

  // Without one: closed without a reply.
  RequestReader no_header;
  // p still holds the result that ended the first loop; without this reset the second loop would
  // not run at all.
  p = RequestReader::Progress::NeedMore;
  while (p == RequestReader::Progress::NeedMore) p = no_header.feed(chunk);
  EXPECT_FALSE(no_header.finish());
}

TEST(RequestReader, RequestLinePathQueryAndOrigin) {
  RequestReader r;
  // Covers runs of blanks in the request line and three Origin lines in mixed case. The second one
  // wins because the third is blank; its value loses the outer blanks but keeps the final slash.
  r.feed(
      "GET   /api/status?lang=tr&x=1   HTTP/1.1\r\nOrigin: http://a\r\nX: y\r\nORIGIN:  "
      "http://127.0.0.1:3721/ \r\nOrigin:   \r\n\r\n");
  auto req = r.finish();
  ASSERT_TRUE(req);
  EXPECT_EQ(req->method, "GET");
  EXPECT_EQ(req->target, "/api/status?lang=tr&x=1");
  EXPECT_EQ(req->path, "/api/status");
  EXPECT_EQ(req->query, "lang=tr&x=1");
  // The last non-empty Origin wins.
  EXPECT_EQ(req->origin, "http://127.0.0.1:3721/");
  // Sent as "X" and looked up as "x": header names match without regard to case.
  EXPECT_EQ(req->header("x"), "y");
}

TEST(RequestReader, InvalidUtf8InTheBodyIsReplaced) {
  RequestReader r;
  // The "b" is added separately because a hex escape takes in every hex digit that follows, and b
  // is one. The length of 3 counts the raw bytes; the decoded body is 5 bytes long, since the
  // replacement character takes three.
  r.feed(std::string("POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\na\xff") + "b");
  auto req = r.finish();
  ASSERT_TRUE(req);
  EXPECT_EQ(req->body,
            "a\xEF\xBF\xBD"
            "b");
}

}  // namespace
}  // namespace vrr::web
