// Checking and installing updates against a local release server, with a stand-in executable in
// a folder whose name holds a space and a single quote.

#include "updater/updater.hpp"

#include "fakes/http_server.hpp"
#include "fakes/test_env.hpp"
#include "fakes/test_tls.hpp"
#include "util/files.hpp"
#include "util/runtime.hpp"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <elf.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <sstream>

namespace vrr::updater {
namespace {

namespace fs = std::filesystem;
using test::HttpReply;
using test::HttpServer;

// The first bytes of an executable of this machine, padded.
std::string fake_executable(std::string tail = "new build") {
  // A zeroed 64-byte ELF header with just the identifying fields filled in, followed by the tail.
  // With the default tail of 9 characters the result is 73 bytes, well under the 1000-byte limit
  // used below.
  Elf64_Ehdr h{};
  std::memcpy(h.e_ident, ELFMAG, SELFMAG);
  h.e_ident[EI_CLASS] = ELFCLASS64;
  h.e_ident[EI_DATA] = ELFDATA2LSB;
  h.e_ident[EI_VERSION] = EV_CURRENT;
  h.e_type = ET_DYN;
#if defined(__aarch64__)
  // The machine has to match the one the tests are built for, because the updater refuses files
  // this system cannot run.
  h.e_machine = EM_AARCH64;
#else
  h.e_machine = EM_X86_64;
#endif
  std::string out(reinterpret_cast<const char*>(&h), sizeof h);
  return out + tail;
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), d);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : d) {
    // High half first, in lower case: the byte 0xAF becomes "af".
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  }
  return out;
}

class UpdaterTest : public ::testing::Test {
 protected:
  // The proxy variables are cleared before any request, so that calls to the local server go to it
  // directly.
  UpdaterTest() : no_proxy_("HTTP_PROXY", std::nullopt), no_proxy2_("http_proxy", std::nullopt) {
    folder_ = dir_.path() / "apps with space's";
    fs::create_directories(folder_);
    exe_ = folder_ / "vontari-ro-rirado";
    EXPECT_TRUE(write_file_atomic(exe_, "old build"));
    // Mode 0750 is set exactly, whatever the umask gave. It differs from the usual 0644 and 0755,
    // so an install that loses the old bits is noticed.
    fs::permissions(exe_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec,
                    fs::perm_options::replace);
    server_.start();
  }

  UpdaterOptions options() {
    UpdaterOptions o;
    // The lambda captures the fixture and out points into it, so these options must not outlive
    // the test.
    o.executable_path = [this] { return std::optional<fs::path>(exe_); };
    o.lang = [] { return Lang::En; };
    o.out = &out_;
    o.pid = 4242;
    return o;
  }

  template <class T>
  T run(Task<T> task) {
    // The lambda captures nothing and takes the task as a parameter, so the coroutine frame owns
    // the task while it runs. The outer star unwraps the optional again.
    return *rt_.block_on([](Task<T> t) -> Task<std::optional<T>> {
      co_return co_await std::move(t);
    }(std::move(task)));
  }

  Status update(const std::string& url, std::optional<std::string> sha = std::nullopt,
                UpdaterOptions o = {}, UpdateSource source = UpdateSource::ReleaseRecord) {
    if (!o.executable_path) o = options();
    Updater u(std::move(o));
    return run(u.update_in_place(url, std::move(sha), source));
  }

  // The old executable is untouched and nothing is left beside it.
  void expect_old_file_in_place() {
    EXPECT_EQ(read_file(exe_), "old build");
    // The loop alone would pass on an empty folder; the count also proves that the old file is
    // still there.
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(folder_)) {
      ++entries;
      EXPECT_EQ(e.path(), exe_);
    }
    EXPECT_EQ(entries, 1u);
  }

  std::string url(const std::string& path) { return server_.base_url() + path; }

  // Declared first and so destroyed last, after the server and the runtime have gone.
  test::TempDir dir_{"vrr-update"};
  test::ScopedEnv no_proxy_, no_proxy2_;
  fs::path folder_;
  fs::path exe_;
  HttpServer server_;
  Runtime rt_{2};
  std::ostringstream out_;
};

TEST_F(UpdaterTest, CheckTakesTheFirstCandidateThatAnswersAndComparesVersions) {
  struct Case {
    std::string version;
    bool newer;
  };
  HttpServer service;
  service.start();
  test::ScopedEnv env("VONTARI_UPDATE_URL", url("/version.json"));
  for (const auto& c : std::vector<Case>{{"v0.1.2", true}, {"0.1.1", false}, {"0.1", false}}) {
    server_.script("/version.json",
                   HttpReply::json(R"({"version":")" + c.version + R"(","changelog":"notes"})"));
    // The service offers 9.9.9, so asking it by mistake would also turn the two rows that expect
    // no update into updates.
    service.script("/api/cli/version", HttpReply::json(R"({"version":"9.9.9"})"));
    Updater u(options());
    auto r = run(u.check_for_update(service.base_url() + "/"));
    ASSERT_TRUE(r) << r.error().report();
    // The outer result says whether the check worked, the inner optional whether there is
    // something newer. An equal or older version is a success that holds nothing.
    EXPECT_EQ(r->has_value(), c.newer) << c.version;
    if (c.newer) {
      EXPECT_EQ((*r)->changelog, "notes");
    }
  }
  // Later candidates are not asked once one answered.
  EXPECT_EQ(service.request_count(), 0u);
}

TEST_F(UpdaterTest, AnUnreachableOrInvalidFirstCandidateLeavesTheDecisionToTheService) {
  HttpServer service;
  service.script("/api/cli/version", HttpReply::json(R"({"version":"0.2.0-beta"})"));
  service.start();
  HttpServer gone;
  // Starting and stopping a server yields a well-formed local address at which it no longer
  // answers.
  gone.start();
  std::string gone_url = gone.base_url() + "/version.json";
  gone.stop();

  // Three ways to lose the first candidate: no server at the address, a record without a version,
  // and plain http to another computer, which the address rule refuses.
  for (const std::string& first :
       {gone_url, url("/broken.json"), std::string("http://192.0.2.1/version.json")}) {
    server_.script("/broken.json", HttpReply::json(R"({"changelog":"no version"})"));
    test::ScopedEnv env("VONTARI_UPDATE_URL", first);
    Updater u(options());
    auto r = run(u.check_for_update(service.base_url()));
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->has_value()) << first;
    EXPECT_EQ((*r)->version, "0.2.0-beta");
  }
  auto q = service.last_request();
  ASSERT_TRUE(q);
  EXPECT_EQ(q->query_param("os"), "linux");

  // Nobody answers: up to date.
  service.stop();
  test::ScopedEnv env("VONTARI_UPDATE_URL", gone_url);
  Updater u(options());
  auto r = run(u.check_for_update(service.base_url()));
  // Failing to reach every source is not reported as an error.
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->has_value());
}

TEST_F(UpdaterTest, InstallsTheDownloadWithTheOldPermissionBits) {
  const std::string body = fake_executable();
  server_.script("/vrr", HttpReply::text(200, body));
  auto before = fs::status(exe_).permissions();
  ASSERT_TRUE(update(url("/vrr"), sha256_hex(body)));
  EXPECT_EQ(read_file(exe_), body);
  EXPECT_EQ(fs::status(exe_).permissions(), before);
  EXPECT_NE(out_.str().find("✅ Vontari RO Rirado updated successfully!"), std::string::npos);
  EXPECT_NE(out_.str().find("   Location: " + exe_.string()), std::string::npos);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);

  // A release file already on this computer, named in the terminal, works the same way.
  fs::path local = dir_.path() / "release file";
  ASSERT_TRUE(write_file_atomic(local, fake_executable("local build")));
  ASSERT_TRUE(update(local.string(), std::nullopt, {}, UpdateSource::Terminal));
  EXPECT_EQ(read_file(exe_), fake_executable("local build"));
}

// Whoever answers the release record must not be able to install a file of this computer.
TEST_F(UpdaterTest, OnlyTheTerminalMayNameALocalFile) {
  using enum UpdateSource;
  struct Row {
    std::string address;
    UpdateSource source;
    std::optional<DownloadKind> want;  // nothing: refused
  };
  const Row rows[] = {
      {"https://dl.example/vrr", ReleaseRecord, DownloadKind::Web},
      {"http://127.0.0.1:9/vrr", ReleaseRecord, DownloadKind::Web},
      {"https://dl.example/vrr", Terminal, DownloadKind::Web},
      {"/tmp/vrr", ReleaseRecord, std::nullopt},
      {"vrr-local", ReleaseRecord, std::nullopt},
      {"C:\\Temp\\vrr.exe", ReleaseRecord, std::nullopt},
      {"/tmp/vrr", Terminal, DownloadKind::LocalFile},
      {"vrr-local", Terminal, DownloadKind::LocalFile},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.address + (r.source == Terminal ? " (terminal)" : " (release record)"));
    auto kind = download_kind(r.address, r.source);
    ASSERT_EQ(kind.ok(), r.want.has_value());
    if (r.want) {
      EXPECT_EQ(*kind, *r.want);
    }
  }

  fs::path planted = dir_.path() / "planted";
  ASSERT_TRUE(write_file_atomic(planted, fake_executable("planted")));
  Status refused = update(planted.string());
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().full_text().find("web address"), std::string::npos);
  expect_old_file_in_place();
}

TEST_F(UpdaterTest, RefusedDownloadsLeaveTheOldFileInPlace) {
  struct Case {
    std::string what;
    HttpReply reply;
    std::optional<std::string> sha;
    std::string message;
  };
  HttpReply announced = HttpReply::text(200, "x");
  announced.content_length = 1001;
  HttpReply streamed = HttpReply::text(200, fake_executable(std::string(2000, 'x')));
  streamed.chunked = true;
  // Fewer bytes than announced, then the connection ends.
  HttpReply broken = HttpReply::text(200, fake_executable());
  broken.content_length = fake_executable().size() + 100;
  const std::vector<Case> cases = {
      {"oversized by announcement", announced, std::nullopt,
       "Update file exceeds maximum allowed size (1000 bytes): 1001 bytes"},
      {"oversized by stream", streamed, std::nullopt,
       "Update file exceeded maximum allowed size (1000 bytes)"},
      {"empty", HttpReply::text(200, ""), std::nullopt, "Downloaded update file is empty"},
      {"broken while read", broken, std::nullopt, "Failed to read downloaded chunk"},
      {"server error", HttpReply::text(404, "no"), std::nullopt, "Update server returned an error"},
      {"wrong checksum", HttpReply::text(200, fake_executable()), sha256_hex("other"),
       "Downloaded update does not match its published checksum"},
      {"not an executable", HttpReply::text(200, "<html>sorry</html>"), std::nullopt,
       "İndirilen dosya bu sistem için çalıştırılabilir bir dosya değil"},
  };
  for (const auto& c : cases) {
    server_.script("/vrr", c.reply);
    auto o = options();
    o.max_bytes = 1000;
    auto r = update(url("/vrr"), c.sha, std::move(o));
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error().message(), c.message) << c.what << "\n" << r.error().report();
    expect_old_file_in_place();
  }
}

TEST_F(UpdaterTest, PlainHttpToAnotherComputerIsRefusedBeforeAnyConnection) {
  // 192.0.2.0/24 is reserved for documentation: a connection attempt would hang, not fail fast.
  auto r = update("http://192.0.2.1/vontari-ro-rirado");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "Failed to download update");
  // A fatal check, since the next line dereferences the cause. The outer message is general and
  // the reason sits in the cause.
  ASSERT_NE(r.error().cause(), nullptr);
  EXPECT_NE(r.error().cause()->message().find("plain http"), std::string::npos);
  expect_old_file_in_place();
}

TEST_F(UpdaterTest, ARedirectFromHttpsToHttpIsRefused) {
  const auto& pki = test::TestPki::shared();
  HttpServer secure(pki.server);
  secure.script("/vrr", HttpReply::text(302, "").with_header("Location", url("/plain")));
  secure.start();
  server_.script("/plain", HttpReply::text(200, fake_executable()));
  test::TempDir ca_dir("vrr-update-ca");
  auto o = options();
  // The test authority must be accepted, or the TLS handshake would fail before the redirect is
  // ever seen.
  o.extra_ca_file = pki.write_ca_file(ca_dir.path());
  auto r = update(secure.base_url() + "/vrr", std::nullopt, std::move(o));
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().report().find("Refusing a redirect from https to http"), std::string::npos)
      << r.error().report();
  // The redirect is refused before its target is contacted, although that target has a valid file
  // ready.
  EXPECT_EQ(server_.request_count(), 0u);
  expect_old_file_in_place();
}

TEST_F(UpdaterTest, AFailedSwapStepLeavesTheOldFileInPlace) {
  server_.script("/vrr", HttpReply::text(200, fake_executable()));
  const auto broken = std::make_error_code(std::errc::io_error);
  // One step fails per round: permissions, then sync, then rename. The other steps keep their
  // defaults, and each failure must also clear away the temporary file.
  for (int step = 0; step < 3; ++step) {
    auto o = options();
    if (step == 0) o.swap.set_permissions = [&](const fs::path&, fs::perms) { return broken; };
    if (step == 1) o.swap.sync = [&](const fs::path&) { return broken; };
    if (step == 2) o.swap.rename = [&](const fs::path&, const fs::path&) { return broken; };
    auto r = update(url("/vrr"), std::nullopt, std::move(o));
    ASSERT_FALSE(r) << step;
    expect_old_file_in_place();
  }

  // Writing the temporary file fails (a folder stands in its way).
  fs::path blocker = update_temp_path(exe_, ::getpid());
  // The inner folder keeps the blocker non-empty, so a plain remove cannot clear it.
  fs::create_directories(blocker / "inside");
  auto r = apply_update(exe_, fake_executable());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "Yeni binary geçici dosyaya yazılamadı");
  // Must go before the check below, which accepts the executable as the single entry.
  fs::remove_all(blocker);
  expect_old_file_in_place();

  // The bytes go in whole when nothing fails.
  ASSERT_TRUE(apply_update(exe_, fake_executable("direct")));
  EXPECT_EQ(read_file(exe_), fake_executable("direct"));
}

}  // namespace
}  // namespace vrr::updater
