// Uploads and the download cache, with their size limits, against the fake service.

#include "vontari/client_files.hpp"
#include "client_fixture.hpp"
#include "util/files.hpp"

#include <fstream>

namespace vrr::vontari {
namespace {

namespace fs = std::filesystem;
using test::HttpReply;

class FileClientTest : public ClientTest {
 protected:
  fs::path write(const std::string& name, const std::string& content) {
    fs::path p = home_ / "work" / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }

  // The folder of a download, and whether anything (a part file included) is left in it.
  fs::path dir_of(const std::string& file_id) { return home_ / ".vontari" / "downloads" / file_id; }
  static bool empty_dir(const fs::path& dir) {
    return !fs::exists(dir) || fs::directory_iterator(dir) == fs::directory_iterator();
  }
};

TEST_F(FileClientTest, UploadSendsTheFieldsThenTheFile) {
  VontariClient client = signed_in_client();
  fs::path file = write("re\"port\r\n.csv", "a,b\n1,2\n");
  auto id = run(client.upload_local_file(file, "room-7", 2));
  ASSERT_TRUE(id.ok()) << id.error().full_text();

  auto req = fake_.server().last_request();
  EXPECT_EQ(req->path, "/api/Files/Add");
  auto content_type = req->header("Content-Type").value_or("");
  EXPECT_EQ(content_type.rfind("multipart/form-data; boundary=----VontariBridgeBoundary", 0), 0u);
  auto parts = req->multipart();
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(parts[0].name, "LanguageCode");
  EXPECT_EQ(parts[0].content, "TR");
  EXPECT_EQ(parts[1].name, "DynamicId");
  EXPECT_EQ(parts[1].content, "room-7");
  EXPECT_EQ(parts[2].name, "DynamicType");
  EXPECT_EQ(parts[2].content, "2");
  EXPECT_EQ(parts[3].name, "File");
  EXPECT_EQ(parts[3].filename, "re_port__.csv");
  EXPECT_EQ(parts[3].content_type, "text/csv");
  EXPECT_EQ(parts[3].content, "a,b\n1,2\n");
  EXPECT_EQ(*id, fake_.files().at(0).id);
}

TEST_F(FileClientTest, UploadLimitIsFifteenMebibytes) {
  VontariClient client = signed_in_client();
  fs::path exact = write("exact.bin", std::string(kMaxFileBytes, 'x'));
  auto ok = run(client.upload_local_file(exact, "r", 1));
  ASSERT_TRUE(ok.ok()) << ok.error().full_text();
  EXPECT_EQ(fake_.files().at(0).content.size(), kMaxFileBytes);

  fake_.server().clear_requests();
  fs::path over = write("over.bin", std::string(kMaxFileBytes + 1, 'x'));
  auto refused = run(client.upload_local_file(over, "r", 1));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "File exceeds 15 MB upload limit");

  auto missing = run(client.upload_local_file(home_ / "nope.txt", "r", 1));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(),
            "Failed to inspect file for upload: " + (home_ / "nope.txt").string());
  EXPECT_EQ(fake_.server().request_count(), 0u);
}

TEST_F(FileClientTest, UploadFailureTexts) {
  VontariClient client = signed_in_client();
  fs::path file = write("a.txt", "x");
  fake_.script("/api/Files/Add", HttpReply::text(413, "too big"), 1);
  EXPECT_EQ(run(client.upload_local_file(file, "r", 1)).error().message(),
            "File upload failed (413 Payload Too Large): too big");
  fake_.script("/api/Files/Add", HttpReply::dropped(), 1);
  EXPECT_EQ(run(client.upload_local_file(file, "r", 1)).error().message(),
            "Failed to upload generated file");
  fake_.script("/api/Files/Add", HttpReply::text(200, "stored"), 1);
  auto id = run(client.upload_local_file(file, "r", 1));
  ASSERT_TRUE(id.ok());
  EXPECT_FALSE(*id);
}

TEST_F(FileClientTest, DownloadIsCachedUnderTheHomeFolder) {
  VontariClient client = signed_in_client();
  std::string id = fake_.add_file("report.pdf", "PDF-DATA", "application/pdf");
  auto path = run(client.download_file_to_cache(id, "../../report.pdf"));
  ASSERT_TRUE(path.ok()) << path.error().full_text();
  EXPECT_EQ(*path, dir_of(id) / "report.pdf");
  EXPECT_EQ(read_file(*path), "PDF-DATA");
  EXPECT_EQ(fake_.server().last_request()->header("Authorization"),
            "Bearer " + *client.get_token());

  fake_.server().clear_requests();
  auto again = run(client.download_file_to_cache(id, "report.pdf"));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(fake_.server().request_count(), 0u);  // served from the cache
}

TEST_F(FileClientTest, EmptyCachedFileIsFetchedAgain) {
  VontariClient client = signed_in_client();
  std::string id = fake_.add_file("a.txt", "fresh");
  fs::create_directories(dir_of(id));
  std::ofstream(dir_of(id) / "a.txt").flush();
  auto path = run(client.download_file_to_cache(id, "a.txt"));
  ASSERT_TRUE(path.ok()) << path.error().full_text();
  EXPECT_EQ(read_file(*path), "fresh");
  EXPECT_EQ(fake_.server().request_count(), 1u);
}

TEST_F(FileClientTest, FileIdIsEncodedInThePathAndSanitisedOnDisk) {
  VontariClient client = signed_in_client();
  fake_.script("/api/Files/*", HttpReply::text(200, "data"), 1);
  auto path = run(client.download_file_to_cache("a b/ç", "x.txt"));
  ASSERT_TRUE(path.ok()) << path.error().full_text();
  EXPECT_EQ(fake_.server().last_request()->path, "/api/Files/a%20b%2F%C3%A7");
  EXPECT_EQ(path->parent_path().filename(), "a_b___");
}

TEST_F(FileClientTest, OversizedOrFailedDownloadsLeaveNoFile) {
  VontariClient client = signed_in_client();
  struct Case {
    HttpReply reply;
    std::string error;
  };
  HttpReply announced = HttpReply::text(200, "short");
  announced.content_length = kMaxFileBytes + 1;
  HttpReply streamed = HttpReply::text(200, std::string(kMaxFileBytes + 1, 'x'));
  streamed.chunked = true;
  HttpReply broken = HttpReply::text(200, "partial");
  broken.content_length = 1000;
  const std::vector<Case> cases = {
      {announced, "File exceeds max allowed size of 15728640 bytes (15728641 bytes)"},
      {streamed, "File download exceeded max allowed size of 15728640 bytes"},
      {HttpReply::text(404, "gone"), "File download failed (404 Not Found)"},
      {broken, "Failed to download file from Vontari API"},
      {HttpReply::dropped(), "Failed to download file from Vontari API"},
  };
  for (const Case& c : cases) {
    fake_.script("/api/Files/f1", c.reply, 1);
    auto path = run(client.download_file_to_cache("f1", "big.bin"));
    ASSERT_FALSE(path.ok()) << c.error;
    EXPECT_EQ(path.error().message(), c.error);
    EXPECT_TRUE(empty_dir(dir_of("f1"))) << c.error;
  }
  // Exactly at the limit is accepted.
  fake_.script("/api/Files/f1", HttpReply::text(200, std::string(kMaxFileBytes, 'x')), 1);
  auto path = run(client.download_file_to_cache("f1", "big.bin"));
  ASSERT_TRUE(path.ok()) << path.error().full_text();
  EXPECT_EQ(fs::file_size(*path), kMaxFileBytes);
  // And reused from the cache at that size.
  fake_.server().clear_requests();
  EXPECT_TRUE(run(client.download_file_to_cache("f1", "big.bin")).ok());
  EXPECT_EQ(fake_.server().request_count(), 0u);
}

}  // namespace
}  // namespace vrr::vontari
