// The client against the local test server: statuses, bodies, limits, redirects, downloads,
// TLS verification and proxies.

#include "http/client.hpp"

#include "fakes/http_server.hpp"
#include "fakes/test_tls.hpp"
#include "util/env.hpp"
#include "util/runtime.hpp"
#include "util/timeout.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace vrr::http {
namespace {

using namespace std::chrono_literals;
using test::HttpReply;
using test::HttpServer;
using test::RecordedRequest;
namespace fs = std::filesystem;

// Runs the HTTP client against scripted servers on the loopback address and checks both what the
// caller gets back and what the servers recorded. Each test scripts its replies, starts the
// server, builds a client and sends through the fixture's blocking helpers, which drive the
// client's coroutines on a shared runtime. Failures come back as error values, so the tests
// inspect kind, message and cause instead of catching exceptions. The fixture clears the proxy
// variables before a test and gives it a directory of its own. The TLS tests build on the same
// fixture and add certificates. A proxy variable set inside a test is undone by the teardown.
class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Proxy settings of the machine running the tests must not leak in.
    for (const char* name : kProxyVars) {
      // Variables that were not set are left out of saved_, so TearDown leaves them unset instead
      // of restoring them as empty.
      if (auto v = get_env(name)) saved_.emplace_back(name, *v);
      unset_env(name);
    }
    // The process id and the test name together keep test processes that run side by side out of
    // each other's directories, which matters because several tests compare the whole directory
    // listing.
    dir_ = fs::temp_directory_path() /
           ("vrr-http-test-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Clearing comes before restoring: a test may have set a variable that the machine did not
    // have, and the loop over saved_ would not remove it.
    for (const char* name : kProxyVars) unset_env(name);
    for (const auto& [k, v] : saved_) set_env(k, v);
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    fs::remove_all(dir_, ec);
  }

  // block_on needs a default-constructible result, which Result is not.
  template <class T>
  T run(Task<T> task) {
    // The task is handed over as a parameter and not as a capture, because a coroutine keeps its
    // parameters in its own frame while captures stay in the lambda object. The optional supplies
    // the empty state, and the dereference relies on the coroutine having returned a value.
    return *rt_.block_on([](Task<T> t) -> Task<std::optional<T>> {
      co_return co_await std::move(t);
    }(std::move(task)));
  }
  Result<Response> send(Client& client, Request request) {
    return run(client.send(std::move(request)));
  }
  Result<DownloadResult> download(Client& client, Request request, const fs::path& dest,
                                  std::uint64_t max) {
    return run(client.download(std::move(request), dest, max));
  }
  // Gives bare file names without descending into subdirectories. The order of a directory listing
  // is unspecified, so the callers compare against no more than one name.
  std::vector<fs::path> files() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename());
    return out;
  }

  static constexpr const char* kProxyVars[] = {"HTTP_PROXY",  "http_proxy", "HTTPS_PROXY",
                                               "https_proxy", "ALL_PROXY",  "all_proxy",
                                               "NO_PROXY",    "no_proxy"};
  Runtime rt_{2};
  fs::path dir_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

// Options with one member changed.
template <class F>
ClientOptions options(F change) {
  ClientOptions o;
  // The callable has to take the options by reference, as the auto& lambdas below do; changes to a
  // copy would be lost.
  change(o);
  return o;
}

TEST_F(ClientTest, StatusesReasonsAndHeaders) {
  HttpServer server;
  server.script("/ok", HttpReply::json(R"({"a":1})").with_header("X-Trace", "t1"));
  server.script("/missing", [] {
    auto r = HttpReply::text(404, "no such thing");
    r.reason = "Nope";
    return r;
  }());
  server.script("/created", HttpReply::text(201, ""));
  server.script("/nocontent", HttpReply::text(204, ""));
  server.start();
  Client client;

  auto ok = send(client, Request::get(server.base_url() + "/ok"));
  ASSERT_TRUE(ok) << ok.error().report();
  EXPECT_EQ(ok->status, 200u);
  EXPECT_EQ(ok->reason, "OK");
  EXPECT_TRUE(ok->is_success());
  EXPECT_EQ(ok->body, R"({"a":1})");
  // The header was scripted as X-Trace and is asked for in lower case, so the lookup has to ignore
  // case.
  EXPECT_EQ(ok->header("x-trace"), "t1");
  EXPECT_EQ(ok->header("content-type"), "application/json");

  auto missing = send(client, Request::get(server.base_url() + "/missing"));
  // A 404 is still a complete response: send yields a value, and is_success is what tells it from
  // a 200. Errors are kept for exchanges that gave no usable response.
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404u);
  // reason keeps the phrase the server sent, here "Nope", while status_text is built from the code
  // and gives the standard phrase.
  EXPECT_EQ(missing->reason, "Nope");
  EXPECT_EQ(missing->status_text(), "404 Not Found");
  EXPECT_EQ(missing->body, "no such thing");
  EXPECT_FALSE(missing->is_success());

  auto created = send(client, Request::get(server.base_url() + "/created"));
  ASSERT_TRUE(created);
  EXPECT_EQ(created->status_text(), "201 Created");
  auto empty = send(client, Request::get(server.base_url() + "/nocontent"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->status, 204u);
  EXPECT_EQ(empty->body, "");
}

TEST_F(ClientTest, BodiesArriveAsSent) {
  HttpServer server;
  server.start();
  Client client;
  std::string url = server.base_url() + "/api/x?curentUserId=u%201";

  Request json;
  json.method = "POST";
  json.url = url;
  json.json(R"({"model":"m","stream":false})").bearer("tok");
  ASSERT_TRUE(send(client, json));

  Request form;
  form.method = "POST";
  form.url = url;
  // The values contain +, &, = and a space, each with a meaning of its own in a form body.
  // Unescaped, "p&s=w d" would split into two fields and the count of three below would fail.
  form.form({{"Email", "a+b@x.com"}, {"Password", "p&s=w d"}, {"LanguageCode", "TR"}});
  ASSERT_TRUE(send(client, form));

  // The explicit length of 8 is needed because the data starts with a zero byte, where a plain C
  // string would end. The CR LF and two dashes inside look like the start of a multipart
  // delimiter, so the content also tests that parts are split at the real boundary.
  std::string binary("\x00\x01\xff\r\n--x", 8);
  Request multi;
  multi.method = "POST";
  multi.url = url;
  multi.multipart({{"LanguageCode", "TR", {}, {}}, {"File", binary, "r.bin", "application/pdf"}});
  ASSERT_TRUE(send(client, multi));

  Request empty_post;
  empty_post.method = "POST";
  empty_post.url = url;
  ASSERT_TRUE(send(client, empty_post));

  // Each send blocks until its reply is in, so the log index follows the order of sending: 0 is
  // JSON, 1 the form, 2 multipart and 3 the empty POST.
  auto log = server.requests();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].method, "POST");
  EXPECT_EQ(log[0].path, "/api/x");
  EXPECT_EQ(log[0].query_param("curentUserId"), "u 1");
  EXPECT_EQ(log[0].header("Content-Type"), "application/json");
  EXPECT_EQ(log[0].header("Authorization"), "Bearer tok");
  EXPECT_EQ(log[0].header("User-Agent"), "vontari-ro-rirado/0.1.1");
  EXPECT_EQ(log[0].header("Host"), "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(log[0].body, R"({"model":"m","stream":false})");

  auto fields = log[1].form();
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0], (std::pair<std::string, std::string>{"Email", "a+b@x.com"}));
  EXPECT_EQ(fields[1].second, "p&s=w d");
  EXPECT_EQ(fields[2].first, "LanguageCode");

  auto parts = log[2].multipart();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].name, "LanguageCode");
  EXPECT_EQ(parts[0].content, "TR");
  EXPECT_EQ(parts[1].filename, "r.bin");
  EXPECT_EQ(parts[1].content_type, "application/pdf");
  EXPECT_EQ(parts[1].content, binary);

  // A POST without a body still has to announce a length of zero. The missing Authorization shows
  // that the bearer token of the first request stayed with that request and did not stick to the
  // client.
  EXPECT_EQ(log[3].header("Content-Length"), "0");
  EXPECT_FALSE(log[3].header("Authorization"));
}

TEST_F(ClientTest, HeaderLineBreaksAreRefusedBeforeSending) {
  HttpServer server;
  server.start();
  Client client;
  auto r =
      send(client, Request::get(server.base_url() + "/").header("X-Evil", "a\r\nInjected: yes"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::InvalidData);
  // The count proves that the refusal came before anything was sent; an error raised after the
  // request had gone out would leave a 1 here.
  EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(ClientTest, TransportFailuresCarryTheirCause) {
  HttpServer server;
  server.script("/drop", HttpReply::dropped());
  server.start();
  // The port is noted while the server runs, because the request after stop() needs a port on
  // which nobody listens any more.
  auto port = server.port();
  Client client;

  auto dropped = send(client, Request::get(server.base_url() + "/drop"));
  ASSERT_FALSE(dropped);
  EXPECT_NE(dropped.error().message().find("Could not read the response"), std::string::npos);
  ASSERT_NE(dropped.error().cause(), nullptr);
  // The connection ended before any response head arrived, so this is a failure to read the
  // response but not a failure to read its body.
  EXPECT_FALSE(is_body_read_error(dropped.error()));

  server.stop();
  auto refused = send(client, Request::get("http://127.0.0.1:" + std::to_string(port) + "/"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Could not connect to 127.0.0.1:" + std::to_string(port));
  ASSERT_NE(refused.error().cause(), nullptr);
  EXPECT_EQ(refused.error().cause()->message(), "Connection refused");

  // Without a scheme in front, the address is rejected as invalid data and not completed to http.
  auto bad_url = send(client, Request::get("localhost:11434/v1/models"));
  ASSERT_FALSE(bad_url);
  EXPECT_EQ(bad_url.error().kind(), ErrorKind::InvalidData);
}

TEST_F(ClientTest, TimeLimitsEndSlowRequestsPromptly) {
  HttpServer server;
  server.script("/slow-head", HttpReply::text(200, "late").with_delay(3s));
  // 20 pieces of 100 bytes, 50 ms apart: about a second for the whole body.
  server.script("/slow-body", HttpReply::slow_stream(2000, 100, 50ms));
  server.start();

  // 300 ms lies well below both the 3 s before the slow head and the roughly 1 s the slow body
  // takes, so each request must run into the limit.
  Client client(options([](auto& o) { o.timeout = 300ms; }));
  auto start = std::chrono::steady_clock::now();
  auto r = send(client, Request::get(server.base_url() + "/slow-head"));
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::TimedOut);
  EXPECT_EQ(r.error().root_kind(), ErrorKind::TimedOut);
  EXPECT_NE(r.error().message().find("timed out after 300 ms"), std::string::npos);
  // The bound leaves room for a slow machine yet stays under the 3 s delay, so a client that
  // waited for the reply before reporting the timeout would fail here.
  EXPECT_LT(took, 2s);

  // The limit covers the body too, not just the wait for the first byte.
  auto body = send(client, Request::get(server.base_url() + "/slow-body"));
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().kind(), ErrorKind::TimedOut);
  // Both requests end as TimedOut, and this predicate tells them apart: true once the body was
  // being read, false for the one that was still waiting for the head.
  EXPECT_TRUE(is_body_read_error(body.error()));
  EXPECT_FALSE(is_body_read_error(r.error()));

  // A request's own limit overrides the client's, both ways.
  Request patient = Request::get(server.base_url() + "/slow-body");
  patient.timeout = 5s;
  auto ok = send(client, patient);
  ASSERT_TRUE(ok) << ok.error().report();
  EXPECT_EQ(ok->body.size(), 2000u);

  // The override in the other direction: the client's limit is zero, yet the request's own 100 ms
  // still applies and ends the 3 s wait.
  Client unlimited(options([](auto& o) { o.timeout = 0ms; }));
  Request hurried = Request::get(server.base_url() + "/slow-head");
  hurried.timeout = 100ms;
  auto late = send(unlimited, hurried);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().kind(), ErrorKind::TimedOut);
}

TEST_F(ClientTest, CallerCancellationEndsTheRequest) {
  HttpServer server;
  server.script("/slow", HttpReply::text(200, "late").with_delay(3s));
  server.start();
  Client client;
  auto start = std::chrono::steady_clock::now();
  auto r =
      rt_.block_on(with_timeout(client.send(Request::get(server.base_url() + "/slow")), 200ms));
  // An empty result means that the outer 200 ms ran out first. The elapsed time below shows that
  // control came back without waiting for the 3 s reply.
  EXPECT_FALSE(r.has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST_F(ClientTest, BodyLimitForSend) {
  HttpServer server;
  server.script("/announced", HttpReply::text(200, std::string(5000, 'a')));
  // The same 5000 bytes without an announced length, so the client has to count as it reads: four
  // chunks make 4000, still under 4096, and the fifth goes over. The announced variant can be
  // judged by its Content-Length.
  server.script("/chunked", [] {
    auto r = HttpReply::text(200, std::string(5000, 'a'));
    r.chunked = true;
    r.chunk_size = 1000;
    return r;
  }());
  server.start();
  Client client(options([](auto& o) { o.max_body_bytes = 4096; }));
  for (const char* path : {"/announced", "/chunked"}) {
    auto r = send(client, Request::get(server.base_url() + path));
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error().kind(), ErrorKind::InvalidData) << path;
    EXPECT_NE(r.error().full_text().find("limit of 4096 bytes"), std::string::npos) << path;
    EXPECT_TRUE(is_body_read_error(r.error())) << path;
  }
  Request bigger = Request::get(server.base_url() + "/chunked");
  // The request's own limit replaces the client's 4096. It equals the body size exactly, which
  // shows that the limit is inclusive.
  bigger.max_body_bytes = 5000;
  auto ok = send(client, bigger);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->body.size(), 5000u);
}

TEST_F(ClientTest, FollowsRedirects) {
  HttpServer other;
  other.script("/landing", HttpReply::text(200, "other"));
  other.start();
  HttpServer server;
  auto redirect = [](unsigned status, std::string to) {
    return HttpReply::text(status, "moved").with_header("Location", std::move(to));
  };
  server.script("/a", redirect(302, "/b"));
  // A relative Location without a leading slash resolves against the path that sent it, so "c?x=1"
  // seen from /b becomes /c?x=1.
  server.script("/b", redirect(301, "c?x=1"));
  server.script("/c", HttpReply::text(200, "final"));
  server.script("/post-303", redirect(303, "/c"));
  server.script("/post-307", redirect(307, "/echo"));
  // This route accepts POST alone, so the 307 case succeeds just when the client repeats the
  // method along with the body.
  server.route("POST", "/echo",
               [](const RecordedRequest& r) { return HttpReply::text(200, r.body); });
  server.script("/away", redirect(302, other.base_url() + "/landing"));
  server.script("/loop", redirect(302, "/loop"));
  server.start();
  Client client;

  auto r = send(client, Request::get(server.base_url() + "/a"));
  ASSERT_TRUE(r) << r.error().report();
  EXPECT_EQ(r->body, "final");
  EXPECT_EQ(server.requests().back().query, "x=1");

  Request post;
  post.method = "POST";
  post.url = server.base_url() + "/post-303";
  post.form({{"k", "v"}});
  r = send(client, post);
  ASSERT_TRUE(r);
  // A 303 turns the POST into a GET and drops the form body, whereas the 307 below keeps both. The
  // last entry in the log is the request that followed the redirect.
  EXPECT_EQ(server.requests().back().method, "GET");
  EXPECT_EQ(server.requests().back().body, "");

  post.url = server.base_url() + "/post-307";
  r = send(client, post);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "k=v");

  // A request without credentials may leave the origin.
  r = send(client, Request::get(server.base_url() + "/away"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "other");

  // Credentials stay with the origin they were meant for: the redirect itself is the answer.
  const std::size_t other_before = other.requests().size();
  r = send(client, Request::get(server.base_url() + "/away").bearer("secret"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 302u);
  EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer secret");
  // A sign-in body sent with 307 is not repeated to the other host either.
  server.script("/sign-in", redirect(307, other.base_url() + "/landing"));
  Request sign_in;
  sign_in.method = "POST";
  sign_in.url = server.base_url() + "/sign-in";
  sign_in.form({{"ApiKey", "k"}, {"ApiSecret", "top-secret"}});
  // Secrets in a body cannot be recognised from the headers, so the caller marks the request. The
  // mark gives it the same treatment as the bearer request above: the 307 is returned instead of
  // followed.
  sign_in.carries_credentials = true;
  r = send(client, sign_in);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 307u);
  EXPECT_EQ(other.requests().size(), other_before);

  auto loop = send(client, Request::get(server.base_url() + "/loop"));
  ASSERT_FALSE(loop);
  EXPECT_NE(loop.error().message().find("Too many redirects"), std::string::npos);

  // With a maximum of zero the redirect is an ordinary answer with its Location header untouched.
  // Running out of a limit above zero, as /loop does, is an error instead.
  Client no_follow(options([](auto& o) { o.max_redirects = 0; }));
  r = send(no_follow, Request::get(server.base_url() + "/a"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 302u);
  EXPECT_EQ(r->header("Location"), "/b");
}

TEST_F(ClientTest, DownloadsStreamToTheDestination) {
  HttpServer server;
  server.script("/file", HttpReply::slow_stream(100000, 7000, 1ms).with_header("X-A", "b"));
  server.start();
  Client client;
  auto dest = dir_ / "out.bin";
  // The limit equals the 100000 bytes of the file, so a download may fill it exactly. The body
  // arrives in 15 pieces, fourteen of 7000 bytes and a last one of 2000.
  auto r = download(client, Request::get(server.base_url() + "/file"), dest, 100000);
  ASSERT_TRUE(r) << r.error().report();
  EXPECT_EQ(r->status, 200u);
  EXPECT_EQ(r->bytes, 100000u);
  EXPECT_EQ(r->content_type, "application/octet-stream");
  EXPECT_EQ(fs::file_size(dest), 100000u);
  // Comparing the whole listing also catches a temporary file left beside the destination.
  EXPECT_EQ(files(), std::vector<fs::path>{"out.bin"});
}

TEST_F(ClientTest, DownloadsToTheLongestNameTheFileSystemTakes) {
  HttpServer server;
  server.script("/file", HttpReply::text(200, "data"));
  server.start();
  Client client;
  // 251 characters plus ".pdf" make 255, the usual limit for one file name. A temporary name
  // formed by adding a suffix to this one would no longer fit, so the download must not depend on
  // that.
  const std::string name = std::string(251, 'n') + ".pdf";
  auto r = download(client, Request::get(server.base_url() + "/file"), dir_ / name, 1024);
  ASSERT_TRUE(r) << r.error().report();
  EXPECT_EQ(files(), std::vector<fs::path>{name});
}

TEST_F(ClientTest, FailedDownloadsLeaveNoFile) {
  HttpServer server;
  server.script("/announced", HttpReply::text(200, std::string(2000, 'a')));
  server.script("/chunked", [] {
    auto r = HttpReply::text(200, std::string(2000, 'a'));
    r.chunked = true;
    r.chunk_size = 500;
    return r;
  }());
  server.script("/broken", [] {
    auto r = HttpReply::text(200, std::string(500, 'a'));
    // Announces 1000 bytes but has 500 to send, so the transfer breaks off halfway. Both numbers
    // are under the 1024 limit, which keeps the size check out of this case.
    r.content_length = 1000;
    return r;
  }());
  server.script("/missing", HttpReply::text(404, "gone"));
  server.script("/drop", HttpReply::dropped());
  server.start();
  Client client;

  struct Case {
    const char* path;
    ErrorKind kind;
    std::string message;
    bool broken_transfer = false;
  };
  // The limit is 1024 throughout. /announced fails on its stated 2000 bytes, /chunked when the
  // third piece of 500 brings the total to 1500. /missing is an error here although send would
  // return it as a response. /drop fails before any body, which is why it does not count as a
  // broken transfer.
  for (const auto& c : std::vector<Case>{
           {"/announced", ErrorKind::InvalidData,
            "File exceeds max allowed size of 1024 bytes (2000 bytes)"},
           {"/chunked", ErrorKind::InvalidData,
            "File download exceeded max allowed size of 1024 bytes"},
           {"/broken", ErrorKind::Io, "", true},
           {"/missing", ErrorKind::Http, "404 Not Found"},
           {"/drop", ErrorKind::Io, ""},
       }) {
    auto r = download(client, Request::get(server.base_url() + c.path), dir_ / "f.bin", 1024);
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().kind(), c.kind) << c.path << ": " << r.error().full_text();
    if (!c.message.empty()) {
      EXPECT_EQ(r.error().message(), c.message) << c.path;
    }
    EXPECT_EQ(is_broken_transfer(r.error()), c.broken_transfer) << c.path;
    EXPECT_TRUE(files().empty()) << c.path;
  }

  // An earlier file at the destination survives a failed download untouched.
  { std::ofstream(dir_ / "f.bin") << "old"; }
  // /broken is chosen because it delivers 500 bytes before failing: a download written straight to
  // the destination would already have overwritten the three bytes of "old".
  ASSERT_FALSE(download(client, Request::get(server.base_url() + "/broken"), dir_ / "f.bin", 1024));
  EXPECT_EQ(files(), std::vector<fs::path>{"f.bin"});
  EXPECT_EQ(fs::file_size(dir_ / "f.bin"), 3u);
}

// Adds the shared test certificates to the fixture. Trust in the test CA is opt-in through the
// client options, so a test can leave it out and see the refusal.
class TlsTest : public ClientTest {
 protected:
  const test::TestPki& pki = test::TestPki::shared();
  ClientOptions trusting() {
    // The CA file is written to the test's own directory, so this needs SetUp to have run, and the
    // file disappears with the directory in TearDown.
    auto ca = pki.write_ca_file(dir_);
    return options([&](auto& o) { o.extra_ca_file = ca; });
  }
};

TEST_F(TlsTest, TrustedCertificateIsAccepted) {
  HttpServer server(pki.server);
  server.script("/x", HttpReply::text(200, "secure"));
  server.start();
  Client client(trusting());
  // One certificate has to hold for both spellings, the IP address and the host name, since each
  // is checked against the certificate as the URL writes it.
  for (std::string host : {"127.0.0.1", "localhost"}) {
    auto r =
        send(client, Request::get("https://" + host + ":" + std::to_string(server.port()) + "/x"));
    ASSERT_TRUE(r) << host << ": " << r.error().report();
    EXPECT_EQ(r->body, "secure");
  }
}

TEST_F(TlsTest, UnverifiableCertificatesAreRefused) {
  struct Case {
    const char* what;
    test::TlsIdentity identity;
    bool trust_test_ca;
    std::string reason;
  };
  for (const auto& c : std::vector<Case>{
           {"self-signed", pki.self_signed, true, "self-signed certificate"},
           {"wrong host", pki.wrong_host, true, "IP address mismatch"},
           {"expired", pki.expired, true, "certificate has expired"},
           {"unknown CA", pki.server, false, "unable to get local issuer certificate"},
       }) {
    HttpServer server(c.identity);
    server.script("/x", HttpReply::text(200, "should not be read"));
    server.start();
    // The "unknown CA" row presents the same identity that the test above accepts; leaving out the
    // extra CA is all that makes it fail.
    Client client(c.trust_test_ca ? trusting() : ClientOptions{});
    auto r = send(client, Request::get(server.base_url() + "/x"));
    ASSERT_FALSE(r) << c.what;
    EXPECT_NE(r.error().message().find("TLS handshake with 127.0.0.1"), std::string::npos)
        << c.what;
    ASSERT_NE(r.error().cause(), nullptr) << c.what;
    EXPECT_EQ(r.error().cause()->message(), "certificate verify failed: " + c.reason) << c.what;
    // The handshake fails before HTTP begins, so the server must not have seen a request.
    EXPECT_EQ(server.request_count(), 0u) << c.what;
  }

  // A name the certificate does not carry.
  HttpServer server(pki.wrong_host);
  server.start();
  Client client(trusting());
  auto r = send(client, Request::get("https://localhost:" + std::to_string(server.port()) + "/"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().cause()->message(), "certificate verify failed: hostname mismatch");
}

TEST_F(TlsTest, MissingExtraCaFileMakesTheClientUnusable) {
  auto created = Client::create(options([&](auto& o) { o.extra_ca_file = dir_ / "missing.pem"; }));
  ASSERT_FALSE(created);
  EXPECT_NE(created.error().full_text().find("missing.pem"), std::string::npos);
  // The constructor accepts the bad options and keeps the error for later. The request is plain
  // HTTP and has no use for the CA, yet it reports the same error as create and not a failed
  // connection.
  Client client(options([&](auto& o) { o.extra_ca_file = dir_ / "missing.pem"; }));
  auto r = send(client, Request::get("http://127.0.0.1:1/"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), created.error().message());
}

TEST_F(TlsTest, HttpsThroughAConnectProxy) {
  HttpServer target(pki.server);
  target.script("/secret", HttpReply::text(200, "tunnelled"));
  target.start();
  HttpServer proxy;
  // The proxy resolves the name itself; here every name leads to the target server.
  proxy.enable_connect_tunnel(target.port());
  proxy.start();

  set_env("HTTPS_PROXY", "http://u:pw@127.0.0.1:" + std::to_string(proxy.port()));
  Client client(trusting());
  auto r = send(client, Request::get("https://proxied.test.invalid/secret").bearer("tok"));
  ASSERT_TRUE(r) << r.error().report();
  EXPECT_EQ(r->body, "tunnelled");
  auto connect = proxy.last_request();
  ASSERT_TRUE(connect);
  EXPECT_EQ(connect->method, "CONNECT");
  // The proxy receives the host name unresolved, with the default HTTPS port written out. The Host
  // header inside the tunnel leaves that port off.
  EXPECT_EQ(connect->target, "proxied.test.invalid:443");
  EXPECT_EQ(connect->header("Proxy-Authorization"), "Basic dTpwdw==");
  EXPECT_FALSE(connect->header("Authorization")) << "the proxy never sees the bearer token";
  EXPECT_EQ(target.last_request()->header("Authorization"), "Bearer tok");
  EXPECT_EQ(target.last_request()->header("Host"), "proxied.test.invalid");

  // NO_PROXY sends it direct, where the name does not resolve.
  set_env("NO_PROXY", "test.invalid");
  auto direct = send(client, Request::get("https://proxied.test.invalid/secret"));
  ASSERT_FALSE(direct);
  EXPECT_NE(direct.error().message().find("Could not resolve host"), std::string::npos);
}

TEST_F(ClientTest, PlainHttpThroughAProxyAndLoopbackBypass) {
  HttpServer proxy;
  proxy.set_fallback([](const RecordedRequest& r) { return HttpReply::text(200, "via proxy"); });
  proxy.start();
  HttpServer local;
  local.script("/", HttpReply::text(200, "direct"));
  local.start();
  set_env("HTTP_PROXY", proxy.base_url());
  Client client;

  auto r = send(client, Request::get("http://service.test.invalid:8080/api/x?y=1"));
  ASSERT_TRUE(r) << r.error().report();
  EXPECT_EQ(r->body, "via proxy");
  // A proxy gets the complete URL in the request line for plain HTTP, because it has to learn from
  // there which host is meant. No tunnel is opened in this case.
  EXPECT_EQ(proxy.last_request()->target, "http://service.test.invalid:8080/api/x?y=1");
  EXPECT_EQ(proxy.last_request()->header("Host"), "service.test.invalid:8080");

  r = send(client, Request::get(local.base_url() + "/"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->body, "direct");
  // The count is still 1 from the first request. NO_PROXY is not set here, so the loopback address
  // went direct by the client's own rule.
  EXPECT_EQ(proxy.request_count(), 1u);
}

}  // namespace
}  // namespace vrr::http
