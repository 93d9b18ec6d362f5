// The background instance's log files with a small limit: log lines rotate them, the streams
// follow the current files, and old files beyond the kept ones go.

#include "util/log_files.hpp"
#include "fakes/test_env.hpp"
#include "util/files.hpp"
#include "util/log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace vrr::log {
namespace {

namespace fs = std::filesystem;

constexpr RotationLimits kSmall{400, 3};

// A descriptor of the null device standing in for standard output or error.
struct StandIn {
  int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ~StandIn() { ::close(fd); }
  void write(const std::string& text) const {
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
};

std::string content(const fs::path& p) {
  return read_file(p).value_or("<missing>");
}

class LogFiles : public ::testing::Test {
 protected:
  ~LogFiles() override { set_target(nullptr); }
  fs::path file(const char* name) const { return dir_.path() / name; }
  test::TempDir dir_;
};

TEST_F(LogFiles, LinesRotateTheFileAndTheStreamFollowsTheCurrentOne) {
  StandIn out;
  auto sink = rotating_stream_sink(file("bridge.out.log"), kSmall, out.fd);
  spdlog::logger logger("rotation-test", sink);
  logger.info("first line");
  // Flushed line by line: a reader sees it before anything else is written.
  EXPECT_NE(content(file("bridge.out.log")).find("first line"), std::string::npos);
  out.write("raw before\n");
  for (int i = 0; i < 60; ++i) logger.info("line {:02} of the rotation test", i);
  out.write("raw after\n");

  for (const char* name :
       {"bridge.out.log", "bridge.out.1.log", "bridge.out.2.log", "bridge.out.3.log"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(file(name)));
    EXPECT_LE(fs::file_size(file(name)), kSmall.max_bytes + 64);
  }
  EXPECT_FALSE(fs::exists(file("bridge.out.4.log")));
  // What was written to the stream went to the file that was current at the time.
  const std::string current = content(file("bridge.out.log"));
  EXPECT_NE(current.find("raw after"), std::string::npos);
  EXPECT_NE(current.find("line 59"), std::string::npos);
  EXPECT_EQ(current.find("raw before"), std::string::npos);
}

TEST_F(LogFiles, AFullStreamFileIsRotatedWhenFollowedAndASmallOneAppendedTo) {
  StandIn err;
  ASSERT_TRUE(write_file_atomic(file("bridge.err.log"), "small\n"));
  ASSERT_TRUE(follow_stream_file(file("bridge.err.log"), kSmall, err.fd));
  err.write("appended\n");
  EXPECT_EQ(content(file("bridge.err.log")), "small\nappended\n");
  EXPECT_FALSE(fs::exists(file("bridge.err.1.log")));

  ASSERT_TRUE(write_file_atomic(file("bridge.err.log"), std::string(kSmall.max_bytes, 'x')));
  ASSERT_TRUE(follow_stream_file(file("bridge.err.log"), kSmall, err.fd));
  err.write("fresh\n");
  EXPECT_EQ(content(file("bridge.err.log")), "fresh\n");
  EXPECT_EQ(content(file("bridge.err.1.log")), std::string(kSmall.max_bytes, 'x'));
}

TEST_F(LogFiles, TheLoggersWriteToTheFilesAndTheErrorFileRotatesWithTheOutput) {
  StandIn out;
  StandIn err;
  ASSERT_TRUE(write_file_atomic(file("bridge.err.log"), std::string(kSmall.max_bytes, 'e')));
  ASSERT_TRUE(write_to_log_files(dir_.path(), kSmall, {out.fd, err.fd}));
  // Rotated at the start, being full.
  EXPECT_TRUE(fs::exists(file("bridge.err.1.log")));
  err.write(std::string(kSmall.max_bytes, 'f'));

  auto logger = get("vontari_ro_rirado::log_files_test");
  logger->info("to the file");
  EXPECT_NE(content(file("bridge.out.log")).find("to the file"), std::string::npos);
  for (int i = 0; i < 20; ++i) logger->info("filling the output file, line {:02}", i);
  ASSERT_TRUE(fs::exists(file("bridge.out.1.log")));
  // The output's rotation took the full error file along.
  EXPECT_EQ(content(file("bridge.err.1.log")), std::string(kSmall.max_bytes, 'f'));
  EXPECT_EQ(content(file("bridge.err.2.log")), std::string(kSmall.max_bytes, 'e'));
  err.write("after\n");
  EXPECT_EQ(content(file("bridge.err.log")), "after\n");
}

TEST_F(LogFiles, ADescriptorIsRecognisedAsTheFileItWasOpenedOn) {
  ASSERT_TRUE(write_file_atomic(file("a.log"), ""));
  ASSERT_TRUE(write_file_atomic(file("b.log"), ""));
  int fd = ::open(file("a.log").c_str(), O_WRONLY | O_CLOEXEC);
  EXPECT_TRUE(fd_is_file(fd, file("a.log")));
  EXPECT_FALSE(fd_is_file(fd, file("b.log")));
  EXPECT_FALSE(fd_is_file(fd, file("missing.log")));
  ::close(fd);
  StandIn null;
  EXPECT_FALSE(fd_is_file(null.fd, "/dev/null"));
}

}  // namespace
}  // namespace vrr::log
