// The client's decisions and texts that need no network.

#include "vontari/client.hpp"
#include "vontari/client_files.hpp"
#include "vontari/client_jwt.hpp"
#include "vontari/client_requests.hpp"
#include "vontari/client_responses.hpp"
#include "vontari/client_transport.hpp"
#include "vontari/download_cache.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace vrr::vontari {
namespace {

// Encodes as URL-safe base64 without `=` padding, the form JWT parts use. Three bytes make 24 bits
// and four characters; one or two bytes left over make two or three. "{}" is 0x7B 0x7D, so `n` is
// 0x7B7D00 and the sextets 30, 55 and 52 give "e30".
std::string b64url(std::string_view s) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  // Written as `i + 2 < size` because `size - 2` would wrap round for input shorter than two
  // bytes.
  for (; i + 2 < s.size(); i += 3) {
    unsigned n = (static_cast<unsigned char>(s[i]) << 16) |
                 (static_cast<unsigned char>(s[i + 1]) << 8) | static_cast<unsigned char>(s[i + 2]);
    for (int k = 18; k >= 0; k -= 6) out += kAlphabet[(n >> k) & 63];
  }
  if (s.size() - i == 1) {
    unsigned n = static_cast<unsigned char>(s[i]) << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
  } else if (s.size() - i == 2) {
    unsigned n =
        (static_cast<unsigned char>(s[i]) << 16) | (static_cast<unsigned char>(s[i + 1]) << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
  }
  return out;
}

std::string jwt(std::string_view payload) {
  return b64url(R"({"alg":"HS256","typ":"JWT"})") + "." + b64url(payload) + ".sig";
}

TEST(Jwt, DecodesBase64UrlPayloadWithoutPadding) {
  // "ü?>" gives the characters that differ between the two alphabets.
  auto p = decode_jwt_payload(jwt(R"({"n":"ü?>","exp":5})"));
  ASSERT_TRUE(p);
  EXPECT_EQ((*p)["n"], "ü?>");
  EXPECT_FALSE(decode_jwt_payload("no-dots"));
  EXPECT_FALSE(decode_jwt_payload("a.!!!.c"));
  EXPECT_FALSE(decode_jwt_payload("a." + b64url("not json") + ".c"));
  EXPECT_TRUE(decode_jwt_payload("a." + b64url("{}")));  // two parts are enough
}

// A token counts as expiring once `exp` is at or before now plus the margin: 1700000000 + 300
// gives 1700000300, so that value is true and 1700000301 is not. An unreadable token counts as
// expiring, but one without a whole, non-negative `exp` doesn't. In the case at the top of the
// range the sum is 2 * (2^63 - 1) = 18446744073709551614, more than a signed 64-bit number holds.
TEST(Jwt, ExpiryRules) {
  const std::int64_t now = 1'700'000'000;
  EXPECT_TRUE(is_jwt_expiring_soon("not-a-jwt", 300, now));
  EXPECT_FALSE(is_jwt_expiring_soon(jwt(R"({"sub":"x"})"), 300, now));     // no exp
  EXPECT_FALSE(is_jwt_expiring_soon(jwt(R"({"exp":"soon"})"), 300, now));  // not a number
  EXPECT_FALSE(is_jwt_expiring_soon(jwt(R"({"exp":-1})"), 300, now));      // negative
  EXPECT_FALSE(is_jwt_expiring_soon(jwt(R"({"exp":1700000300.5})"), 300, now));
  EXPECT_TRUE(is_jwt_expiring_soon(jwt(R"({"exp":1700000300})"), 300, now));  // exactly at
  EXPECT_FALSE(is_jwt_expiring_soon(jwt(R"({"exp":1700000301})"), 300, now));
  // No wrap-around near the top of the range.
  EXPECT_TRUE(is_jwt_expiring_soon(jwt(R"({"exp":18446744073709551614})"),
                                   std::numeric_limits<std::int64_t>::max(),
                                   std::numeric_limits<std::int64_t>::max()));
  // -5 + 300 is 295, and 400 lies beyond it. A negative clock must not be read as a huge unsigned
  // time, which would make the token look expired.
  EXPECT_FALSE(is_jwt_expiring_soon(jwt(R"({"exp":400})"), 300, -5));  // clock before 1970
}

TEST(Jwt, FirstPresentIdClaimDecides) {
  auto id = [](std::string_view payload) { return jwt_user_id(Json::parse(payload)); };
  EXPECT_EQ(id(R"({"userId":"u3","sub":"u2","nameid":"u1"})"), "u1");
  EXPECT_EQ(id(R"({"userId":"u3"})"), "u3");
  // `sub` is there but is a number, so the lookup ends with no id; it doesn't go on to the usable
  // `userId`.
  EXPECT_FALSE(id(R"({"sub":7,"userId":"u3"})"));
  EXPECT_EQ(id(R"({"http://schemas.xmlsoap.org/ws/2005/05/identity/claims/nameidentifier":"x",
             "nameIdentifier":"y"})"),
            "x");
  EXPECT_EQ(id(R"({"nameIdentifier":"y"})"), "y");
  EXPECT_FALSE(id(R"({"name":"y"})"));
}

TEST(Responses, StatusLineAndTokenExchangeFailures) {
  EXPECT_EQ(status_line(404), "404 Not Found");
  EXPECT_EQ(status_line(500), "500 Internal Server Error");
  EXPECT_EQ(status_line(299), "299");
  // The first entry of `statusTexts` becomes the message if it is text. Otherwise the message
  // falls back to the whole body, as with an empty list, a number in the list or a page that isn't
  // JSON.
  EXPECT_EQ(token_exchange_failure_text(401, R"({"statusTexts":["Geçersiz anahtar","x"]})"),
            "Geçersiz anahtar (401 Unauthorized)");
  EXPECT_EQ(token_exchange_failure_text(401, R"({"statusTexts":[]})"),
            R"(TokenExchange failed (401 Unauthorized): {"statusTexts":[]})");
  EXPECT_EQ(token_exchange_failure_text(403, R"({"statusTexts":[5]})"),
            R"(TokenExchange failed (403 Forbidden): {"statusTexts":[5]})");
  EXPECT_EQ(token_exchange_failure_text(502, "<html>"),
            "TokenExchange failed (502 Bad Gateway): <html>");
}

// The item may be the token itself or an object holding it. `Token` is looked at before `token`,
// and a `Token` of the wrong type ends the search, so 5 beside "t3" gives nothing.
TEST(Responses, TokenFromExchangeItem) {
  auto token = [](std::string_view body) { return exchange_token_from_item(Json::parse(body)); };
  EXPECT_EQ(token(R"({"item":"t1"})"), "t1");
  EXPECT_EQ(token(R"({"item":{"Token":"t2","token":"t3"}})"), "t2");
  EXPECT_EQ(token(R"({"item":{"token":"t3"}})"), "t3");
  EXPECT_FALSE(token(R"({"item":{"Token":5,"token":"t3"}})"));
  EXPECT_FALSE(token(R"({"item":{}})"));
  EXPECT_FALSE(token(R"({"item":null})"));
  EXPECT_FALSE(token(R"({})"));
}

TEST(Responses, ProfileMembersAndAssistantFlag) {
  auto p = profile_from_body(
      R"({"item":{"Id":"u1","name":7,"Nickname":"nick","Email":"a@b","isAssistant":true}})");
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->id, "u1");
  EXPECT_EQ(p->name, "");  // present but not a string
  EXPECT_EQ(p->nickname, "nick");
  EXPECT_EQ(p->email, "a@b");
  EXPECT_TRUE(p->is_assistant);

  // An explicit flag outranks the user type, so false wins over 4. With the flag missing or null
  // the type decides, and there the number 4 counts while the text "4" doesn't.
  EXPECT_FALSE(profile_from_body(R"({"item":{"isAssistant":false,"userType":4}})")->is_assistant);
  EXPECT_TRUE(profile_from_body(R"({"item":{"UserType":4}})")->is_assistant);
  EXPECT_FALSE(profile_from_body(R"({"item":{"userType":"4"}})")->is_assistant);
  EXPECT_TRUE(profile_from_body(R"({"item":{"isAssistant":null,"userType":4}})")->is_assistant);
  EXPECT_FALSE(profile_from_body(R"({"item":{"email":5}})")->email);

  EXPECT_EQ(profile_from_body("<html>").error().message(), "Invalid profile JSON");
  EXPECT_EQ(profile_from_body("{}").error().message(), "Missing item in profile response");
}

TEST(Responses, ItemIdsAndStringItems) {
  // Here lower-case `id` comes first, the reverse of the token lookup. As there, a present member
  // of the wrong type hides the other spelling.
  EXPECT_EQ(item_id_from_body(R"({"item":{"id":"c1","Id":"c2"}})"), "c1");
  EXPECT_EQ(item_id_from_body(R"({"item":{"Id":"c2"}})"), "c2");
  EXPECT_FALSE(item_id_from_body(R"({"item":{"id":5,"Id":"c2"}})"));
  EXPECT_FALSE(item_id_from_body("not json"));
  EXPECT_EQ(string_items_from_body(R"({"item":["5",6,"7"]})"),
            (std::vector<std::string>{"5", "7"}));
  EXPECT_TRUE(string_items_from_body(R"({"item":null})").empty());
  EXPECT_TRUE(string_items_from_body("not json").empty());
}

TEST(Requests, CommentFieldsInOrder) {
  FormFields room =
      room_comment_fields("r1", "hi", 2, std::string("p0"), std::vector<std::string>{"u1", "u2"},
                          std::vector<std::string>{"f1"});
  EXPECT_EQ(room, (FormFields{{"DynamicId", "r1"},
                              {"DynamicType", "2"},
                              {"Detail", "hi"},
                              {"LanguageCode", "TR"},
                              {"CommentType", "4"},
                              {"ReplyToId", "p0"},
                              {"MentionUserIds[0]", "u1"},
                              {"MentionUserIds[1]", "u2"},
                              {"PackageFiles[0]", "f1"}}));
  // Direct messages carry no mentions, files still go.
  FormFields dm = room_comment_fields("a-b", "x", 3, std::nullopt, std::vector<std::string>{"u1"},
                                      std::vector<std::string>{});
  // Five is the fixed part alone: no reply id, the mention dropped for type 3, and an empty file
  // list that adds no field.
  EXPECT_EQ(dm.size(), 5u);
}

// The ids are compared byte by byte, so the capital Z (0x5A) goes before a (0x61), and a prefix
// before the longer id. The first byte of "ç" is 0xC3, 195, above the 122 of z; as a signed char
// it would be -61 and the order would flip.
TEST(Requests, DirectMessageRoomIdOrdersBytes) {
  EXPECT_EQ(dm_room_id("b7", " a1 "), "a1-b7");
  EXPECT_EQ(dm_room_id("", "a1"), "-a1");
  EXPECT_EQ(dm_room_id("ab", "a"), "a-ab");
  EXPECT_EQ(dm_room_id("a", "Z"), "Z-a");
  EXPECT_EQ(dm_room_id("\xc3\xa7", "z"), "z-\xc3\xa7");  // bytes, not signed chars
}

TEST(Requests, MarkAsReadAndTaskListFields) {
  EXPECT_EQ(mark_as_read_fields("r", -1, {"m1", "m2"}), (FormFields{{"DynamicId", "r"},
                                                                    {"DynamicType", "-1"},
                                                                    {"MessageIds[0]", "m1"},
                                                                    {"MessageIds[1]", "m2"}}));
  EXPECT_EQ(open_tasks_fields(Lang::En, "u1"), (FormFields{{"Skip", "0"},
                                                           {"Take", "15"},
                                                           {"Status", "0"},
                                                           {"LanguageCode", "EN"},
                                                           {"AssignedUserId", "u1"}}));
  EXPECT_EQ(open_tasks_fields(Lang::Tr, "")[3].second, "TR");
}

// Each element of the `item` array is a task; the title and deadline are taken only as text.
TEST(OpenTasks, ReadFromTheItemArray) {
  auto tasks = open_tasks_from_body(
      R"({"item":[{"jobTitle":"Job","title":"ignored","deadLine":"2025-03-01T09:00:00"},)"
      R"({"title":"From title"},{"jobTitle":5,"title":"ignored"},{"deadLine":7},"x"]})");
  ASSERT_EQ(tasks.size(), 5u);
  EXPECT_EQ(tasks[0].title, "Job");
  EXPECT_EQ(tasks[0].deadline, "2025-03-01T09:00:00");
  EXPECT_EQ(tasks[1].title, "From title");
  EXPECT_EQ(tasks[1].deadline, std::nullopt);
  // `jobTitle` is present but is a number, and `title` isn't tried in its place. `title` stands in
  // when `jobTitle` is missing, as for "From title".
  EXPECT_EQ(tasks[2].title, std::nullopt);
  EXPECT_EQ(tasks[3].title, std::nullopt);
  EXPECT_EQ(tasks[3].deadline, std::nullopt);
  EXPECT_EQ(tasks[4].title, std::nullopt);
  for (const char* body : {R"({"item":[]})", R"({"item":null})", "{}", "oops", R"({"item":{}})"}) {
    EXPECT_TRUE(open_tasks_from_body(body).empty()) << body;
  }
}

// The text after the last dot decides, whatever its case, so "archive.tar.gz" is looked up as gz.
// An unknown, missing or non-UTF-8 extension gets the general binary type.
TEST(Files, MimeTypesByExtension) {
  EXPECT_EQ(guess_mime_type("REPORT.PDF"), "application/pdf");
  EXPECT_EQ(guess_mime_type("notes.MD"), "text/plain; charset=utf-8");
  EXPECT_EQ(guess_mime_type("a/b/photo.JpEg"), "image/jpeg");
  EXPECT_EQ(guess_mime_type("icon.svg"), "image/svg+xml");
  EXPECT_EQ(guess_mime_type("archive.tar.gz"), "application/octet-stream");
  EXPECT_EQ(guess_mime_type("Makefile"), "application/octet-stream");
  EXPECT_EQ(guess_mime_type("x.\xff"), "application/octet-stream");
}

TEST(Files, PercentEncodingKeepsOnlyUnreserved) {
  EXPECT_EQ(percent_encode_path_segment("a b/ç"), "a%20b%2F%C3%A7");
  EXPECT_EQ(percent_encode_path_segment("Az09-._~"), "Az09-._~");
  EXPECT_EQ(percent_encode_path_segment("../?#"), "..%2F%3F%23");
  // A whole dot segment would climb to another endpoint.
  EXPECT_EQ(percent_encode_path_segment(".."), "%2E%2E");
  EXPECT_EQ(percent_encode_path_segment("."), "%2E");
  EXPECT_EQ(percent_encode_path_segment("a..b"), "a..b");
}

TEST(Files, UploadNameAndBody) {
  // The name goes into a quoted header value, where a quote would end it and a line break would
  // start a new header line, so those characters become underscores. The directory is dropped.
  EXPECT_EQ(upload_file_name("/tmp/we\"ird\nna\rme.txt"), "we_ird_na_me.txt");
  EXPECT_EQ(upload_file_name("/tmp/\xff.bin"), "generated_file.bin");
  EXPECT_EQ(upload_boundary().rfind("----VontariBridgeBoundary", 0), 0u);
  // The file's bytes go in unchanged, their own line break included. The CRLF after them belongs
  // to the closing boundary, and the text fields come before the file.
  EXPECT_EQ(upload_body("B", "r1", "2", "a.txt", "text/csv", "x\r\ny"),
            "--B\r\nContent-Disposition: form-data; name=\"LanguageCode\"\r\n\r\nTR\r\n"
            "--B\r\nContent-Disposition: form-data; name=\"DynamicId\"\r\n\r\nr1\r\n"
            "--B\r\nContent-Disposition: form-data; name=\"DynamicType\"\r\n\r\n2\r\n"
            "--B\r\nContent-Disposition: form-data; name=\"File\"; filename=\"a.txt\"\r\n"
            "Content-Type: text/csv\r\n\r\nx\r\ny\r\n--B--\r\n");
}

TEST(Files, DownloadNamesStayInsideTheCache) {
  EXPECT_EQ(download_file_name("report.pdf"), "report.pdf");
  EXPECT_EQ(download_file_name("../../etc/passwd"), "passwd");
  EXPECT_EQ(download_file_name("C:\\Users\\x\\notes.txt"), "notes.txt");
  EXPECT_EQ(download_file_name("dir/"), "dir");
  EXPECT_EQ(download_file_name(".."), "attachment.bin");
  EXPECT_EQ(download_file_name(""), "attachment.bin");
  EXPECT_EQ(download_file_name("bad\xff"), "attachment.bin");
  EXPECT_EQ(download_file_name(std::string("a\0b", 3)), "a_b");
  // "/../" turns into four underscores and the space into one; letters, digits and the hyphen
  // stay. The id thus makes a single directory name.
  EXPECT_EQ(download_dir("ab-C9/../x y").filename(), "ab-C9____x_y");
}

TEST(Files, HostileAttachmentNamesBecomeOnePlainName) {
  const std::string long_stem(300, 'a');
  // 250 + 4 + 4 makes 258 bytes. The limit of 255 leaves 251 for the stem, and byte 251 is the
  // first half of a "ç", so a cut there would split it; the whole character has to go.
  const std::string long_utf8 = std::string(250, 'b') + "\xc3\xa7\xc3\xa7.png";
  // A leading dot or hyphen becomes an underscore, so the file is neither hidden nor taken for a
  // command option. Control characters do too, and the two bytes of U+009B become one underscore.
  // Separators are handled first: "evil\-n" leaves "-n" and then "_n". Shell characters stay, as
  // in "$(touch p).pdf". The long stem is cut to 251 so that ".pdf" still fits in 255.
  struct Case {
    std::string given;
    std::string expected;
  } cases[] = {
      {".bashrc", "_bashrc"},
      {"...", "attachment.bin"},
      {"-rf", "_rf"},
      {"--help.pdf", "__help.pdf"},
      {"a\nb\rc\td.txt", "a_b_c_d.txt"},
      {"\x1b[31mred.png", "_[31mred.png"},
      {"c1\xc2\x9bx.png", "c1_x.png"},
      {"x/.hidden", "_hidden"},
      {"evil\\-n", "_n"},
      {"/", "attachment.bin"},
      {"$(touch p).pdf", "$(touch p).pdf"},
      {long_stem + ".pdf", std::string(251, 'a') + ".pdf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(download_file_name(c.given), c.expected) << c.given;
  }
  // Never more than 255 bytes, never a split character.
  const std::string cut = download_file_name(long_utf8);
  EXPECT_LE(cut.size(), 255u);
  EXPECT_TRUE(cut.ends_with(".png"));
  EXPECT_EQ(cut.find("\xc3.png"), std::string::npos);
}

TEST(Files, DownloadsOlderThanAWeekAreRemoved) {
  namespace fs = std::filesystem;
  std::string tmpl = (fs::temp_directory_path() / "vrr-dl-XXXXXX").string();
  const fs::path root(::mkdtemp(tmpl.data()));
  const auto now = fs::file_time_type::clock::now();
  // The time is set last, since writing would reset it. The stream is a temporary and is closed at
  // the end of its statement, before that.
  auto file = [&](const fs::path& p, std::chrono::hours age) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
    fs::last_write_time(p, now - age);
  };
  file(root / "old-id" / "old.pdf", std::chrono::hours(8 * 24));
  file(root / "mixed" / "old.png", std::chrono::hours(7 * 24 + 1));
  file(root / "mixed" / "new.png", std::chrono::hours(6 * 24));
  file(root / "fresh" / "a.txt", std::chrono::hours(1));
  fs::create_directories(root / "stale-empty");
  fs::last_write_time(root / "stale-empty", now - std::chrono::hours(9 * 24));
  // A link is removed as a link: what it points to is not the cache's.
  file(root.parent_path() / (root.filename().string() + "-outside.pdf"),
       std::chrono::hours(30 * 24));
  // The link itself is new but points to a file 30 days old, and it goes with the old ones while
  // that file stays.
  fs::create_symlink(root.parent_path() / (root.filename().string() + "-outside.pdf"),
                     root / "fresh" / "link.pdf");

  // The three are old.pdf, old.png and the link. The stale empty directory goes as well but isn't
  // counted.
  EXPECT_EQ(prune_download_cache(root, now), 3u);
  EXPECT_FALSE(fs::exists(root / "old-id" / "old.pdf"));
  EXPECT_FALSE(fs::exists(root / "mixed" / "old.png"));
  EXPECT_TRUE(fs::exists(root / "mixed" / "new.png"));
  EXPECT_TRUE(fs::exists(root / "fresh" / "a.txt"));
  EXPECT_FALSE(fs::exists(root / "stale-empty"));
  EXPECT_FALSE(fs::is_symlink(root / "fresh" / "link.pdf"));
  EXPECT_TRUE(fs::exists(root.parent_path() / (root.filename().string() + "-outside.pdf")));
  EXPECT_EQ(prune_download_cache(root / "missing", now), 0u);
  fs::remove_all(root);
  fs::remove(root.parent_path() / (root.filename().string() + "-outside.pdf"));
}

TEST(Transport, CredentialsOnlyOverTlsOrLoopback) {
  EXPECT_TRUE(check_credential_transport("https://api.example.com/api/User/Token").ok());
  EXPECT_TRUE(check_credential_transport("http://127.0.0.1:8080/api").ok());
  EXPECT_TRUE(check_credential_transport("http://127.5.6.7/api").ok());
  EXPECT_TRUE(check_credential_transport("http://localhost:3000/x").ok());
  EXPECT_TRUE(check_credential_transport("http://[::1]:3000/x").ok());
  EXPECT_FALSE(check_credential_transport("http://api.example.com/api").ok());
  EXPECT_FALSE(check_credential_transport("http://127.0.0.1.evil.com/api").ok());
  EXPECT_FALSE(check_credential_transport("http://10.0.0.1/api").ok());
  // The hub's WebSocket address follows the same rule.
  EXPECT_TRUE(check_credential_transport("wss://api.example.com/inboxhub?access_token=t").ok());
  EXPECT_TRUE(check_credential_transport("ws://127.0.0.1:5000/inboxhub?access_token=t").ok());
  EXPECT_FALSE(check_credential_transport("ws://api.example.com/inboxhub?access_token=t").ok());
  EXPECT_FALSE(check_credential_transport("ftp://127.0.0.1/api").ok());
  // The text before `@` is user information and not the host, so this address leads elsewhere; in
  // the next one the host is the loopback address after the `@`.
  EXPECT_FALSE(check_credential_transport("http://127.0.0.1@evil.com/api").ok());
  EXPECT_TRUE(check_credential_transport("http://user@127.0.0.1:80/api").ok());
}

}  // namespace
}  // namespace vrr::vontari

namespace vrr::vontari {
namespace {

// Whatever the service answers, reading it gives a value or an error, never a crash.
TEST(OddAnswers, AreReadWithoutCrashing) {
  // Nesting this deep would use up the stack of a decoder that calls itself for each level. The
  // second text is also broken: after its second brace a member name is due, not another brace.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string deep_item = R"({"item":)" + std::string(50000, '{') + "}";
  // 18446744073709551616 is 2^64, one more than an unsigned 64-bit number holds, -2147483649 is
  // one below the 32-bit minimum, and 1e999 is beyond a double. The repeated `item` has two
  // different shapes.
  const std::vector<std::string> bodies = {
      "",
      " ",
      "\xEF\xBB\xBF{}",
      "null",
      "[]",
      "\"item\"",
      "{\"item\":\"\xff\xfe\"}",
      R"({"item":1e999})",
      R"({"item":{"id":18446744073709551616}})",
      R"({"item":{"id":"t","status":-2147483649,"labels":[null]}})",
      R"({"item":{"documents":[1,2]},"item":{"documents":{}}})",
      R"({"status":1.0,"message":[],"statusTexts":[{}]})",
      deep,
      deep_item,
  };
  // The results are thrown away: a wrong value isn't noticed here, only a crash or an exception
  // that gets out.
  for (const std::string& body : bodies) {
    (void)decode_login_envelope(body);
    (void)decode_task_envelope(body);
    (void)decode_comment_envelope(body);
    (void)profile_from_body(body);
    (void)item_id_from_body(body);
    (void)string_items_from_body(body);
    (void)open_tasks_from_body(body);
    (void)token_exchange_failure_text(401, body);
    if (auto json = parse_json_loose(body)) (void)exchange_token_from_item(*json);
    (void)decode_jwt_payload("h." + body + ".s");
    (void)is_jwt_expiring_soon(body, 300);
  }
  SUCCEED();
}

}  // namespace
}  // namespace vrr::vontari
